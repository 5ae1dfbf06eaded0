// The local stand-in service (devservice/) on a free loopback port, for a test file.
export { startStandIn, type StandInProcess as StandIn } from "../../../../devservice/testing/stand-in.mjs";
