/* KEYFEED.COM: a flat image loaded at offset 100h of its PSP's segment. .bss (the script,
 * the stack) is not stored in the file; the start-up clears it. keyfeed_end marks the end
 * of what stays resident; the memory after it holds the script's text while it is read. */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.entry)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(16); __bss_end = .; }
    keyfeed_end = .;
    ASSERT(keyfeed_end + 24000 + 256 <= 0xFFF0, "KEYFEED does not fit its segment")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.init_array*) *(.fini_array*) }
}
