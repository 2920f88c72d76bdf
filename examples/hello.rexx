/* A first pipeline: two literal records shown on the console. */
address RXPIPE 'PIPE literal /Hello from Ductora/ | literal /records move one at a time/ | console'
exit rc
