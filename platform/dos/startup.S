/* Entry point of every DOS program of ours (see morva.ld for the memory layout).
 *
 * DOS enters with CS:IP and SS:SP from the MZ header (both segments the load segment,
 * which is our near segment) and DS = ES = the PSP. We make DS and ES equal to CS for
 * good (the compiler's code assumes DS = ES = SS), give ESP a clean upper half (the
 * code uses 32-bit addressing through ESP), zero .bss and .farbss, load FS with the
 * far segment, and hand over to dos_start in C++.
 */
    .code16
    .section .text.entry, "ax", @progbits
    .globl _start
_start:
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
