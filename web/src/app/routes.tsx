import type { RouteObject } from "react-router";
import { DocumentPage } from "./pages/DocumentPage";
import { HomePage } from "./pages/HomePage";
import { NotFoundPage } from "./pages/NotFoundPage";

export const routes: RouteObject[] = [
  { path: "/", element: <HomePage /> },
  { path: "/doc/:publicID", element: <DocumentPage /> },
  { path: "*", element: <NotFoundPage /> },
];
