import type { RouteObject } from "react-router";
import { DocumentPage } from "./pages/DocumentPage";
import { HomePage } from "./pages/HomePage";
import { NotFoundPage } from "./pages/NotFoundPage";

export const routes: RouteObject[] = [
  { path: "/", element: <HomePage /> },
  // The shell opens the window on "index.html" of its content origin, so the
  // application page's own file name is the home page too.
  { path: "/index.html", element: <HomePage /> },
  { path: "/doc/:publicID", element: <DocumentPage /> },
  { path: "*", element: <NotFoundPage /> },
];
