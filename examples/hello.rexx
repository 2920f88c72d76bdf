/* A first pipeline: a literal record shown on the console. */
address RXPIPE 'PIPE literal Hello from Ductora | console'
exit rc
