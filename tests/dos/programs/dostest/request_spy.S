/* An INT 21h hook that looks at one request of DOSTEST's, for what DOSBox cannot show.
 *
 * spy_mode, cleared as the next request comes in:
 *   SPY_CRITICAL (1)  the request does what DOS does when a read meets a drive that is not
 *                     ready (DOSBox's drives never raise critical errors): it calls INT 24h
 *                     (disk read on A:, fail, retry and ignore allowed, error 2 in DI),
 *                     keeps the answer in spy_critical_answer, and fails with 83 ("fail on
 *                     INT 24h") and the carry set.
 *   SPY_RECORD (2)    the request goes on to DOS; AX, BX, CX and DX as they came in
 *                     (spy_request) and as DOS answered (spy_answer) are kept.
 * Every other request goes on to DOS untouched.
 */
    .code16

    .data
    .globl spy_previous_dos_vector, spy_mode, spy_critical_answer, spy_request, spy_answer
spy_previous_dos_vector:    .word 0, 0
spy_mode:                   .byte 0
spy_critical_answer:        .byte 0xFF
    .balign 2
spy_request:                .word 0, 0, 0, 0    /* AX, BX, CX, DX */
spy_answer:                 .word 0, 0, 0, 0

    .section .text.spy_hook, "ax", @progbits
    .globl spy_hook
spy_hook:
    cmpb    $1, %cs:spy_mode
    je      critical
    cmpb    $2, %cs:spy_mode
    je      record
    ljmp    *%cs:spy_previous_dos_vector

critical:
    movb    $0, %cs:spy_mode
    pushw   %di
    movw    $0x3800, %ax            /* AH: disk, read, fail/retry/ignore allowed; AL: A: */
    movw    $0x0002, %di            /* drive not ready */
    int     $0x24
    movb    %al, %cs:spy_critical_answer
    popw    %di
    movw    $83, %ax
    pushw   %bp
    movw    %sp, %bp
    orw     $1, 6(%bp)              /* the carry in the caller's flags: BP, IP, CS, FLAGS */
    popw    %bp
    iret

record:
    movb    $0, %cs:spy_mode
    movw    %ax, %cs:spy_request
    movw    %bx, %cs:spy_request+2
    movw    %cx, %cs:spy_request+4
    movw    %dx, %cs:spy_request+6
    pushfw                          /* an INT of our own to DOS: it returns with IRET */
    lcallw  *%cs:spy_previous_dos_vector
    movw    %ax, %cs:spy_answer
    movw    %bx, %cs:spy_answer+2
    movw    %cx, %cs:spy_answer+4
    movw    %dx, %cs:spy_answer+6
    lretw   $2                      /* back to the caller with DOS's flags */
