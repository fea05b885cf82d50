/* VECTORS.COM: prints the vectors of interrupts 21h, 23h and 24h, one line each
 * ("21 F000:14A0"), so that a test can see whether a program gave them back. Test code
 * only. A flat .COM: loaded at 100h with CS = DS = ES = SS.
 */
    .code16
    .text
    .globl _start
_start:
    movb    $0x21, %al
    call    print_vector
    movb    $0x23, %al
    call    print_vector
    movb    $0x24, %al
    call    print_vector
    movw    $0x4C00, %ax
    int     $0x21

/* AL = interrupt number */
print_vector:
    movb    %al, %dl
    movb    $0x35, %ah
    pushw   %es
    int     $0x21               /* ES:BX = the handler */
    movw    %es, %cx
    popw    %es
    movw    $line, %di
    movb    %dl, %al
    call    put_byte_hex
    incw    %di                 /* the blank */
    movw    %cx, %ax
    call    put_word_hex
    incw    %di                 /* the colon */
    movw    %bx, %ax
    call    put_word_hex
    movb    $0x40, %ah
    movw    $1, %bx
    movw    $line_end - line, %cx
    movw    $line, %dx
    int     $0x21
    ret

/* AX as four hex digits at DI, DI advanced */
put_word_hex:
    pushw   %ax
    movb    %ah, %al
    call    put_byte_hex
    popw    %ax
put_byte_hex:
    pushw   %ax
    shrb    $4, %al
    call    put_nibble
    popw    %ax
put_nibble:
    andb    $0x0F, %al
    addb    $'0', %al
    cmpb    $'9', %al
    jbe     1f
    addb    $'A' - '9' - 1, %al
1:  movb    %al, (%di)
    incw    %di
    ret

    .data
line:       .ascii "00 0000:0000\r\n"
line_end:
