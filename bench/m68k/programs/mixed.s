| Mixed: memory moves in several addressing modes, a subroutine call, multiply and divide,
| shifts, bit operations, compare-and-branch and MOVEM, over a 256-byte table; never stops.
    .text
start:
    lea     0x30000,%a0         | table
    moveq   #63,%d7
    move.l  #0x12345678,%d0
fill:
    move.l  %d0,(%a0)+
    rol.l   #5,%d0
    addi.l  #0x9E3779B9,%d0
    dbra    %d7,fill
outer:
    lea     0x30000,%a0
    moveq   #63,%d7
    moveq   #0,%d6
sum:
    move.l  (%a0),%d0
    bsr.s   mix
    move.l  %d0,(%a0)+
    add.l   %d0,%d6
    dbra    %d7,sum
    movem.l %d0-%d7,-(%sp)
    lea     0x30000,%a1
    moveq   #31,%d5
copy:
    move.w  %d5,%d4
    add.w   %d4,%d4
    move.w  0(%a1,%d4.w),%d1
    mulu.w  #40503,%d1
    swap    %d1
    move.w  %d1,0x70(%a1,%d4.w)
    dbra    %d5,copy
    movem.l (%sp)+,%d0-%d7
    bra.s   outer
mix:
    move.l  %d0,%d1
    lsr.l   #7,%d1
    eor.l   %d1,%d0
    move.w  %d0,%d2
    andi.w  #0x7FFF,%d2
    ori.w   #1,%d2
    divu.w  %d2,%d1
    btst    #3,%d0
    beq.s   1f
    bchg    #12,%d0
1:  cmp.l   %d6,%d0
    bhi.s   2f
    not.l   %d0
2:  add.l   %d1,%d0
    rts
