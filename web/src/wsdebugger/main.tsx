import "./wsdebugger.css";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { PingPongClient } from "./PingPongClient";
import { pingPongUrl } from "./retryRule";
import { WsDebugger } from "./WsDebugger";

declare const __API_URL__: string;

const client = new PingPongClient(pingPongUrl(__API_URL__, window.location.protocol));
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element");
createRoot(container).render(createElement(WsDebugger, { client }));
client.connect();
