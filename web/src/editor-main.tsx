import "./app/app.css";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { EditorPlaceholderPage } from "./app/pages/EditorPlaceholderPage";
import { startConsoleMirror } from "./auth/globals";
import { docSchema } from "./document/schema";
import { validateDoc } from "./document/validate/validateDoc";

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

// The standalone editor page. Until the editor exists it mounts an honest
// placeholder on its own, with no sign-in and no sync.
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to mount the editor in");
createRoot(container).render(createElement(EditorPlaceholderPage));
