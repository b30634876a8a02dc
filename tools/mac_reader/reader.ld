/* The reader program in the two memory windows the host restores before each pass: code in the
   first, below the stop stub; constant and variable data in the second. */
ENTRY(pass1_entry)
SECTIONS
{
  .text 0x23C00 : { *(.text.entry) *(.text .text.*) }
  .finish 0x2ACD8 : { *(.stopstub) }
  .data 0x3FA000 : { *(.rodata .rodata.*) *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(ADDR(.text) + SIZEOF(.text) <= 0x2ACD8, "reader code overlaps the stop stub")
ASSERT(ADDR(.data) + SIZEOF(.data) <= 0x3FFFE0, "reader data reaches the buffer switch byte")
