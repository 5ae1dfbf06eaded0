import "./app/app.css";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { startConsoleMirror } from "./logs/startConsoleMirror";
import { docSchema } from "./document/schema";
import { validateDoc } from "./document/validate/validateDoc";
import { StandaloneEditorPage } from "./app/pages/StandaloneEditorPage";

declare global {
  interface Window {
    schema: typeof docSchema;
    validateDoc: typeof validateDoc;
  }
}

startConsoleMirror();

// For inspection from the developer tools.
window.schema = docSchema;
window.validateDoc = validateDoc;

// The standalone editor page: the stub user and one local document that never syncs.
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to mount the editor in");
createRoot(container).render(createElement(StandaloneEditorPage));
