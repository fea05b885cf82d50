/* dos_execute_program(program, parameter_block): DOS 4Bh, AL = 0 (load and run).
 *
 * DOS 2 returns from 4Bh with every register but CS:IP destroyed, and the child (one of
 * our own programs, say) leaves FS, GS and the upper halves of the 32-bit registers as
 * it had them. So everything the compiler's code relies on is saved here: the 32-bit
 * registers it keeps across calls on our stack, SS:ESP where CS reaches them.
 * Returns 0, or the DOS error code when the carry came back set.
 * Called from C++ (-m16): 32-bit return address, arguments at 4(%esp) and 8(%esp).
 */
    .code16

    .data
saved_esp:
    .long   0
saved_ss:
    .word   0

    .section .text.dos_execute_program, "ax", @progbits
    .globl dos_execute_program
dos_execute_program:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movl    28(%esp), %edx              /* program: ASCIIZ path, DS:DX */
    movl    32(%esp), %ebx              /* parameter block, ES:BX */
    movl    %esp, %cs:saved_esp
    movw    %ss, %cs:saved_ss
    movw    $0x4B00, %ax
    int     $0x21
    cli
    movw    %cs:saved_ss, %ss
    movl    %cs:saved_esp, %esp
    sti
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    cld
    jc      1f
    xorl    %eax, %eax
1:  movzwl  %ax, %eax
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
