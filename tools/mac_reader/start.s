| Entry points of the reader program and the stop stub. The state records start pass 1 at
| pass1_entry and pass 2 at pass2_entry with A2 = text, A4 = phonetic text, A5 = result block.
    .section .text.entry,"ax"
    .globl pass1_entry
pass1_entry:
    bra.w pass1_body
pass2_entry:
    bra.w pass2_body
pass1_body:
    move.l %a4,-(%sp)
    move.l %a2,-(%sp)
    jsr reader_pass1
    addq.l #8,%sp
    jmp finish
pass2_body:
    move.l %a5,-(%sp)           | kept for the end: the C code may change its arguments
    move.l %a5,-(%sp)
    move.l %a4,-(%sp)
    jsr reader_pass2
    addq.l #8,%sp
    movea.l (%sp)+,%a5          | the result block the host reads
    jmp finish

| The word read of the stop address ends the run with the PC right after this instruction.
    .section .stopstub,"ax"
finish:
    tst.w 0x2DD2E
1:  bra.s 1b

    .section .note.GNU-stack,"",%progbits
