// A sidecar that dies before the shell's start-up wait is over.
process.stderr.write("bad start\n");
process.exit(3);
