// The local stand-in service (server/) on a free loopback port, for a test file.
export { startStandIn, type StandInProcess as StandIn } from "../../../../server/testing/standIn.mjs";
