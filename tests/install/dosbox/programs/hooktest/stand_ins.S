/* Handlers that stand for whatever held interrupts 23h and 24h before the installer: they
 * note that they were reached and answer, so that HOOKTEST can see what the installer's
 * handlers hand on. Reached through CS (= DS in our programs).
 */
    .code16
    .data
    .globl previous_break_reached, previous_critical_reached
previous_break_reached:     .byte 0
previous_critical_reached:  .byte 0

    .section .text.stand_ins, "ax", @progbits
    .globl previous_break_handler
previous_break_handler:
    movb    $1, %cs:previous_break_reached
    iret

    .globl previous_critical_handler
previous_critical_handler:
    movb    $1, %cs:previous_critical_reached
    movb    $1, %al                 /* retry: an answer the installer's handler never gives */
    iret
