| Address-error handler placed by the test: ends the run at once.
    .text
    tst.w   0x2DD2E
