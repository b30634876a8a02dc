| Installs its own vector table, then raises each exception once or twice. Each vector's
| handler adds 1 to its own counter byte at 0x3100 + vector number (0x3120 + n for TRAP #n);
| the handlers of faults that stack the faulting instruction's address step past it.
| Also recorded: 0x3200 long: A7 in user mode; 0x3204 long: USP read in supervisor mode after
| returning; 0x3208 long: A7 then; 0x320C word: SR then.
    .text
    lea     h_illegal(%pc),%a0
    move.l  %a0,4*4
    lea     h_divide(%pc),%a0
    move.l  %a0,5*4
    lea     h_chk(%pc),%a0
    move.l  %a0,6*4
    lea     h_trapv(%pc),%a0
    move.l  %a0,7*4
    lea     h_privilege(%pc),%a0
    move.l  %a0,8*4
    lea     h_linea(%pc),%a0
    move.l  %a0,10*4
    lea     h_linef(%pc),%a0
    move.l  %a0,11*4
    lea     h_trap0(%pc),%a0
    move.l  %a0,32*4
    lea     h_trap1(%pc),%a0
    move.l  %a0,33*4

    moveq   #0,%d0
    divu.w  %d0,%d1             | divide by zero
    moveq   #10,%d0
    moveq   #20,%d1
    chk.w   %d0,%d1             | 20 > 10
    moveq   #-1,%d1
    chk.w   %d0,%d1             | negative
    moveq   #5,%d1
    chk.w   %d0,%d1             | within bounds: nothing
    move.w  #2,%ccr             | V set
    trapv
    move.w  #0,%ccr
    trapv                       | V clear: nothing
    trap    #0
    illegal
    .word   0xA123              | line A
    .word   0xF456              | line F

    lea     0x7000,%a0
    move.l  %a0,%usp
    andi.w  #0xDFFF,%sr         | to user mode
    move.l  %sp,0x3200
    move.w  #0x2700,%sr         | privileged: violation, skipped by the handler
    trap    #1                  | its handler returns in supervisor mode
    move.w  %sr,0x320C
    move.l  %usp,%a1
    move.l  %a1,0x3204
    move.l  %sp,0x3208
    tst.w   0x2DD2E
stop:
    bra.s   stop

h_illegal:
    addq.b  #1,0x3104
    addq.l  #2,2(%sp)
    rte
h_divide:
    addq.b  #1,0x3105
    rte
h_chk:
    addq.b  #1,0x3106
    rte
h_trapv:
    addq.b  #1,0x3107
    rte
h_privilege:
    addq.b  #1,0x3108
    addq.l  #4,2(%sp)           | move.w #imm,sr is two words
    rte
h_linea:
    addq.b  #1,0x310A
    addq.l  #2,2(%sp)
    rte
h_linef:
    addq.b  #1,0x310B
    addq.l  #2,2(%sp)
    rte
h_trap0:
    addq.b  #1,0x3120
    rte
h_trap1:
    addq.b  #1,0x3121
    ori.w   #0x2000,(%sp)
    rte
