import "./wsdebugger.css";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { PingPongClient } from "../model/PingPongClient";
import { pingPongUrl } from "../model/retryRule";
import { WsDebugger } from "./WsDebugger";
import { pageProtocol } from "../../platform/page";
import { getApiUrl } from "../../service/apiUrl";

// The server the app runs with (the shell's choice), which is also the one its content policy lets the page reach.
const client = new PingPongClient(pingPongUrl(getApiUrl(), pageProtocol()));
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element");
createRoot(container).render(createElement(WsDebugger, { client }));
client.connect();
