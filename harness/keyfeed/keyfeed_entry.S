/* Start and interrupt entry of KEYFEED.COM (see keyfeed.cpp for what it does).
 *
 * A .COM program starts at CS:0100h with CS = DS = ES = SS = its PSP. The compiled code
 * is 32-bit code run in real mode: it addresses through ESP, so ESP gets a clean upper
 * half, on a stack of our own both at the start and inside the interrupt.
 */
    .code16
    .section .text.entry, "ax", @progbits
    .globl _start
_start:
    cli
    movl    $keyfeed_stack_top, %esp
    sti
    cld
    movl    $__bss_start, %edi          /* DOS does not clear the memory behind the file */
    movl    $__bss_end, %ecx
    subl    %edi, %ecx
    xorb    %al, %al
    rep stosb
    xorl    %ebp, %ebp
    calll   keyfeed_start               /* stays resident or ends: does not return */
    hlt

/* INT 16h. Key waits (00h, 10h) and key checks (01h, 11h) are answered by keyfeed_answer
 * on our own stack with DS = ES = our segment; every other function, and a call made
 * while we are already answering one, goes to the previous handler untouched. The
 * caller's 32-bit registers are all kept (the programs under test are 32-bit code too),
 * AX excepted, which carries the key word.
 */
    .text
    .globl keyfeed_int16
keyfeed_int16:
    cmpb    $0x00, %ah
    je      1f
    cmpb    $0x10, %ah
    je      1f
    cmpb    $0x01, %ah
    je      1f
    cmpb    $0x11, %ah
    je      1f
0:  ljmp    *%cs:keyfeed_previous_int16
1:  cmpb    $0, %cs:busy
    jne     0b
    movb    $1, %cs:busy
    movb    %ah, %cs:keyfeed_function
    pushal
    pushw   %ds
    pushw   %es
    movw    %ss, %cs:caller_ss
    movl    %esp, %cs:caller_esp
    movw    %cs, %ax
    movw    %ax, %ss
    movl    $keyfeed_stack_top, %esp
    movw    %ax, %ds
    movw    %ax, %es
    sti
    cld
    calll   keyfeed_answer              /* the key word in AX */
    cli
    movw    %ax, %cs:answer
    movw    %cs:caller_ss, %ss
    movl    %cs:caller_esp, %esp
    popw    %es
    popw    %ds
    popal
    movw    %cs:answer, %ax
    movb    $0, %cs:busy
    testb   $0x01, %cs:keyfeed_function /* 01h and 11h: report "a key is ready" */
    jz      2f
    pushw   %bp
    movw    %sp, %bp
    andw    $0xFFBF, 6(%bp)             /* ZF clear in the flags that IRET restores */
    popw    %bp
2:  iret

    .bss
    .balign 4
caller_esp: .long 0
caller_ss:  .word 0
answer:     .word 0
busy:       .byte 0
    .balign 16
    .skip   4096
keyfeed_stack_top:
