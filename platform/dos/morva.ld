/* Layout of a DOS program: an MZ executable with one near segment and one far segment.
 *
 *   file:    [32-byte MZ header][.text .rodata .data]           (no relocations)
 *   memory:  CS = DS = ES = SS -> [.text .rodata .data][.bss][stack]   at most 64 KB
 *            FS                -> [.farbss]                          the far tables
 *
 * Offsets in the near segment start at 0 (the entry point is the first byte), so a near
 * pointer is the offset DOS and the BIOS expect in DS:DX. The far segment follows the
 * near one at the next paragraph; its offsets also start at 0 (FarTable uses `this` as
 * the offset). Neither .bss, the stack nor .farbss is stored in the file: the header's
 * minimum allocation reserves them, and the maximum allocation equals the minimum, so
 * DOS leaves every other paragraph free for memory_allocate and for child programs.
 *
 * Set __stack_size with --defsym (bytes); the start-up zeroes .bss and .farbss.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    /* The header lies at file offset 0 (LMA); its VMA is parked outside the near
       segment so that it overlaps nothing the program addresses. */
    .mz_header 0x100000 : AT(0)
    {
        SHORT(0x5A4D)                                  /* "MZ" */
        SHORT(__file_bytes % 512)                      /* bytes in the last 512-byte page */
        SHORT((__file_bytes + 511) / 512)              /* pages in the file */
        SHORT(0)                                       /* relocation entries */
        SHORT(2)                                       /* header size in paragraphs */
        SHORT(__extra_paragraphs)                      /* minimum allocation */
        SHORT(__extra_paragraphs)                      /* maximum allocation: the same */
        SHORT(0)                                       /* SS, relative to the load segment */
        SHORT(__initial_sp)                            /* SP */
        SHORT(0)                                       /* checksum (unused) */
        SHORT(_start)                                  /* IP */
        SHORT(0)                                       /* CS, relative to the load segment */
        SHORT(0x1C)                                    /* relocation table offset */
        SHORT(0)                                       /* overlay number */
        LONG(0)                                        /* pad to two paragraphs */
    }

    .text 0 : AT(32)
    {
        KEEP(*(.text.entry))                           /* _start: offset 0 */
        *(.text .text.*)
    }

    .rodata : { *(.rodata .rodata.*) }

    .data :
    {
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        *(.data .data.*)
        . = ALIGN(16);
    }
    /* What the linker makes for dynamic linking stays empty in a program without PIC
       code; anything else unplaced fails the link (--orphan-handling=error). */
    .got : { *(.got) *(.igot.*) }
    ASSERT(SIZEOF(.got) == 0, "unexpected GOT entries")
    .got.plt : { *(.got.plt) }
    ASSERT(SIZEOF(.got.plt) == 0, "unexpected GOT.PLT entries")
    .plt : { *(.plt) *(.plt.*) *(.iplt) }
    ASSERT(SIZEOF(.plt) == 0, "unexpected PLT entries")
    .rel.dyn : { *(.rel.*) *(.rel_*) }
    ASSERT(SIZEOF(.rel.dyn) == 0, "unexpected run-time relocations")

    __image_bytes = .;                                 /* what the file holds after the header */
    __file_bytes = __image_bytes + 32;
    ASSERT(__image_bytes % 16 == 0, "the image must end on a paragraph: DOS reserves .bss after it")

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }

    .stack (NOLOAD) :
    {
        . = ALIGN(16);
        . += __stack_size;
        . = ALIGN(16);
    }
    __stack_end = .;
    __near_bytes = .;
    /* Leave a dword below the segment's end so that ESP stays a 16-bit value. */
    __initial_sp = __stack_end - 4;

    ASSERT(__near_bytes <= 0x10000, "code, data, bss and stack exceed the 64 KB near segment")
    ASSERT(__stack_size >= 1024, "__stack_size is missing or too small")

    .farbss 0 (NOLOAD) : AT(0x200000)
    {
        *(.farbss .farbss.*)
        . = ALIGN(16);
    }
    __farbss_bytes = SIZEOF(.farbss);
    ASSERT(__farbss_bytes <= 0x10000, "far tables exceed their 64 KB segment")

    __far_segment_offset = __near_bytes / 16;          /* paragraphs from CS to the far segment */
    __extra_paragraphs = (__near_bytes - __image_bytes) / 16 + __farbss_bytes / 16;

    /* DWARF, in a build with -g: kept in the ELF file for gdb, never loaded. */
    .debug_aranges      0 : { *(.debug_aranges) }
    .debug_pubnames     0 : { *(.debug_pubnames) }
    .debug_info         0 : { *(.debug_info) }
    .debug_abbrev       0 : { *(.debug_abbrev) }
    .debug_line         0 : { *(.debug_line .debug_line.* .debug_line_end) }
    .debug_frame        0 : { *(.debug_frame) }
    .debug_str          0 : { *(.debug_str) }
    .debug_loc          0 : { *(.debug_loc) }
    .debug_macinfo      0 : { *(.debug_macinfo) }
    .debug_pubtypes     0 : { *(.debug_pubtypes) }
    .debug_ranges       0 : { *(.debug_ranges) }
    .debug_addr         0 : { *(.debug_addr) }
    .debug_line_str     0 : { *(.debug_line_str) }
    .debug_loclists     0 : { *(.debug_loclists) }
    .debug_macro        0 : { *(.debug_macro) }
    .debug_names        0 : { *(.debug_names) }
    .debug_rnglists     0 : { *(.debug_rnglists) }
    .debug_str_offsets  0 : { *(.debug_str_offsets) }

    /DISCARD/ :
    {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*)
        *(.gnu.attributes)
    }
}
