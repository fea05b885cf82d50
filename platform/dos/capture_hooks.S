/* The installer's interrupt handlers (taken and given back by capture_hooks.cpp).
 *
 *   INT 21h  dos_service_hook: a write to standard output (AH = 40h, BX = 1), from the
 *            installer or any program it starts, is swallowed; its bytes are copied, a
 *            chunk at a time, into the installer's segment and handed to the console
 *            sink that set_child_console_sink recorded (capture_console_sink; the
 *            installer's draws a progress dot for each carriage return and looks at the
 *            lines); with no sink they are dropped.
 *            The installer's own end (AH = 4Ch from our code segment) gives the vectors
 *            back first. Everything else goes on to the previous handler untouched.
 *   INT 24h  critical_error_hook: drive not ready on a disk is answered without a prompt,
 *            so that an empty floppy drive fails the copier's open and its own disk
 *            prompt appears. Other errors go to the previous handler.
 *   INT 23h  break_hook: Ctrl-Break in the installer itself gives the vectors back before
 *            the previous handler ends the program. DOS restores 22h to 24h when a
 *            program ends, but not 21h, which would be left pointing into freed memory.
 *
 * The handlers run in whatever program is current, with interrupts disabled as the INT
 * left them. Only CS can be trusted; CS is also the installer's DS and SS, so its data
 * are reached through CS overrides. C++ code runs only on the handlers' own stack, with
 * the installer's DS, ES, SS and FS, and every register of the caller's is kept, the
 * upper halves of the 32-bit ones included.
 */
    .code16

    .data
    .globl saved_dos_vector, saved_critical_vector, saved_break_vector
    .globl capture_hooks_installed, capture_installer_fs
saved_dos_vector:           .word 0, 0      /* offset, segment */
saved_critical_vector:      .word 0, 0
saved_break_vector:         .word 0, 0
capture_installer_fs:       .word 0
capture_hooks_installed:    .byte 0
    .balign 4
caller_esp:                 .long 0
caller_ss:                  .word 0
caller_ds:                  .word 0

    .bss
    .balign 16
capture_stack:              .skip 1024
capture_stack_top:
    .set CHUNK_BYTES, 128
capture_chunk:              .skip CHUNK_BYTES   /* the caller's bytes, in our segment */

    .section .text.capture_hooks, "ax", @progbits

/* ---- INT 21h ---------------------------------------------------------------------- */
    .globl dos_service_hook
dos_service_hook:
    pushfw
    cmpb    $0x40, %ah
    je      write_request
    cmpb    $0x4C, %ah
    je      end_request
pass_on:
    popfw
    ljmp    *%cs:saved_dos_vector

write_request:
    cmpw    $1, %bx
    jne     pass_on

    /* Nothing of the request reaches DOS: the bytes are written nowhere. */
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs

    jcxz    answer_write

    /* Our own stack and segments (the caller's DS is kept for the copies), then back. */
    movw    %ss, %cs:caller_ss
    movl    %esp, %cs:caller_esp
    movw    %cs, %ax
    movw    %ax, %ss
    movl    $capture_stack_top, %esp
    movw    %ax, %es
    movw    %cs:capture_installer_fs, %fs
    movw    %ds, %cs:caller_ds
    movzwl  %dx, %esi               /* next byte of the caller's, DS:ESI */
    movzwl  %cx, %ebx               /* bytes left; kept by the C code, as ESI is */
    cld
next_chunk:
    movl    %ebx, %ecx
    cmpl    $CHUNK_BYTES, %ecx
    jbe     1f
    movl    $CHUNK_BYTES, %ecx
1:  subl    %ecx, %ebx
    movl    %ecx, %edx
    movl    $capture_chunk, %edi
    movw    %cs:caller_ds, %ds
    rep movsb (%esi), %es:(%edi)
    movw    %cs, %ax
    movw    %ax, %ds
    movl    capture_console_sink, %eax
    testl   %eax, %eax
    jz      3f
    pushl   %edx
    pushl   $capture_chunk
    calll   *%eax
    addl    $8, %esp
3:
    testl   %ebx, %ebx
    jnz     next_chunk
    movw    %cs:caller_ss, %ss
    movl    %cs:caller_esp, %esp

answer_write:
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    /* Answered as DOS answers a complete write: AX = the count. The caller's flags come
       back from the interrupt frame, its carry included. */
    movw    %cx, %ax
    popfw
    iret

end_request:
    /* The frame lies above the flags pushed at entry: IP at SP+2, CS at SP+4. */
    pushw   %bp
    movw    %sp, %bp
    pushw   %ax
    movw    6(%bp), %ax
    pushw   %bx
    movw    %cs, %bx
    cmpw    %ax, %bx
    popw    %bx
    popw    %ax
    popw    %bp
    jne     pass_on
    calll   capture_vectors_give_back
    jmp     pass_on

/* ---- INT 24h ---------------------------------------------------------------------- */
    .globl critical_error_hook
critical_error_hook:
    pushfw
    testb   $0x80, %ah              /* set: a character device or the FAT, not a disk */
    jnz     not_ours
    pushw   %ax
    movw    %di, %ax
    cmpb    $2, %al                 /* drive not ready */
    popw    %ax
    jne     not_ours
    popfw
    /* Fail the request where DOS allows it (3.1 on, AH bit 3), so that a read from a
       disk taken out mid-copy reports an error rather than handing back whatever the
       buffer held; ignore where failing is not allowed. */
    testb   $0x08, %ah
    movb    $0, %al
    jz      1f
    movb    $3, %al
1:  iret
not_ours:
    popfw
    ljmp    *%cs:saved_critical_vector

/* ---- INT 23h ---------------------------------------------------------------------- */
    .globl break_hook
break_hook:
    /* Only the installer's own end concerns us: in a child (the command interpreter,
       the extractor) the child ends and the installer goes on with its hooks. DOS
       allows any request inside INT 23h. */
    pushw   %ax
    pushw   %bx
    movb    $0x51, %ah              /* current program's PSP, in BX */
    int     $0x21
    cmpw    %cs:dos_psp_segment, %bx
    popw    %bx
    popw    %ax
    jne     1f
    calll   capture_vectors_give_back
1:  ljmp    *%cs:saved_break_vector

/* ---- giving the vectors back -------------------------------------------------------- */
/* Called (calll) by remove_hooks and by the two handlers above; does nothing when the
   hooks are not in place. Every register and the flags are kept. The first request
   passes through dos_service_hook, which hands it on. */
    .globl capture_vectors_give_back
capture_vectors_give_back:
    pushfw
    cli
    cmpb    $0, %cs:capture_hooks_installed
    je      2f
    pushal
    pushw   %ds
    movw    $0x2521, %ax
    ldsw    %cs:saved_dos_vector, %dx
    int     $0x21
    movw    $0x2524, %ax
    ldsw    %cs:saved_critical_vector, %dx
    int     $0x21
    movw    $0x2523, %ax
    ldsw    %cs:saved_break_vector, %dx
    int     $0x21
    movb    $0, %cs:capture_hooks_installed
    popw    %ds
    popal
2:  popfw
    retl
