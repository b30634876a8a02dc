| Loops forever and touches nothing special.
    .text
loop:
    bra.s   loop
