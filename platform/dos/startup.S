/* Entry point of every DOS program of ours (see morva.ld for the memory layout).
 *
 * DOS enters with CS:IP and SS:SP from the MZ header (both segments the load segment,
 * which is our near segment) and DS = ES = the PSP. The compiler's code is 386 code, so
 * first, in 8086 instructions only, make sure there is a 386 and say so if not. Then make
 * DS and ES equal to CS for good (the compiler's code assumes DS = ES = SS), give ESP a
 * clean upper half (the code uses 32-bit addressing through ESP), zero .bss and .farbss,
 * load FS with the far segment, and hand over to dos_start in C++.
 */
    .code16
    .section .text.entry, "ax", @progbits
    .globl _start
_start:
    /* FLAGS bits 12-15: always set on an 8086/186, always clear on a 286 in real mode;
       a 386 lets a program set bits 12-14. */
    pushfw
    popw    %cx
    movw    %cx, %ax
    andw    $0x0FFF, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      no_386
    movw    %cx, %ax
    orw     $0x7000, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    pushw   %cx
    popfw
    testw   $0x7000, %ax
    jz      no_386

    cli
    movw    %cs, %ax
    movw    %ax, %ss
    movl    $__initial_sp, %esp
    sti
    cld
    movw    %ds, %bx                    /* PSP segment */
    movw    %ax, %ds
    movw    %ax, %es

    /* .bss (it holds the two variables stored below, so zero it first) */
    movl    $__bss_start, %edi
    movl    $__bss_end, %ecx
    subl    %edi, %ecx
    xorb    %al, %al
    addr32 rep stosb

    movw    %bx, dos_psp_segment
    movw    %bx, %es
    movw    %es:0x2C, %ax               /* environment segment from the PSP */
    movw    %ax, dos_environment_segment

    /* .farbss: the far segment begins at the paragraph after the near segment */
    movw    %cs, %ax
    addw    $__far_segment_offset, %ax
    movw    %ax, %fs
    movw    %ax, %es
    xorl    %edi, %edi
    movl    $__farbss_bytes, %ecx
    xorb    %al, %al
    addr32 rep stosb
    movw    %ds, %ax
    movw    %ax, %es

    xorl    %ebp, %ebp
    calll   dos_start                   /* does not return: it ends with DOS 4Ch */
    hlt

no_386:
    movw    %cs, %ax
    movw    %ax, %ds
    movw    $needs_386, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C01, %ax
    int     $0x21

    .section .rodata.needs_386, "a", @progbits
needs_386:
    .ascii  "This program needs a 386 or later processor.\r\n$"
