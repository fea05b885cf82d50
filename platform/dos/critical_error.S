/* The critical-error handler of fail_critical_errors (INT 24h).
 *
 * DOS enters it, inside a request and on its own stack, when a device fails. It notes
 * the critical error number (DI's low byte) where call_dos will find it and answers
 * 3, "fail the request": the request then returns with the carry set, call_dos reports
 * 150 + the number, and nobody is asked "Abort, Retry, Fail?". Only CS can be trusted
 * here, so the note is written through it (CS = DS in our programs).
 */
    .code16

    .data
    .globl dos_critical_error_number
dos_critical_error_number:
    .byte   0xFF

    .section .text.dos_critical_error_handler, "ax", @progbits
    .globl dos_critical_error_handler
dos_critical_error_handler:
    pushw   %ax
    movw    %di, %ax
    movb    %al, %cs:dos_critical_error_number
    popw    %ax
    movb    $3, %al
    iret
