import type { RouteObject } from "react-router";
import { DashboardView } from "../documents/view/DashboardView";
import { AppFrame } from "./AppFrame";
import { NotFoundPage } from "./pages/NotFoundPage";

export const routes: RouteObject[] = [
  {
    element: <AppFrame />,
    children: [
      { path: "/", element: <DashboardView /> },
      // The shell opens the window on "index.html" of its content origin, so the
      // application page's own file name is the home page too.
      { path: "/index.html", element: <DashboardView /> },
      // Document pages are drawn by the frame's page host, which keeps recent ones alive.
      { path: "/doc/:publicID", element: null },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
