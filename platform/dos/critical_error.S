/* The run-time's answers to Ctrl-Break (INT 23h) and, after fail_critical_errors, to
 * critical errors (INT 24h).
 *
 * Ctrl-Break ends the program at once with exit code 255 (dos_break_handler, set by the
 * start-up). DOS puts the previous handlers of both back from the PSP at the end.
 *
 * The critical-error handler:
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

    .section .text.dos_break_handler, "ax", @progbits
    .globl dos_break_handler
dos_break_handler:
    movw    $0x4CFF, %ax
    int     $0x21
