import type { RouteObject } from "react-router";
import { DashboardPage } from "./pages/DashboardPage";
import { AppFrame } from "./AppFrame";
import { NotFoundPage } from "./pages/NotFoundPage";

export const routes: RouteObject[] = [
  {
    element: <AppFrame />,
    children: [
      { path: "/", element: <DashboardPage /> },
      // The shell opens the window on "index.html" of its content origin, so the
      // application page's own file name is the home page too.
      { path: "/index.html", element: <DashboardPage /> },
      // Document pages are drawn by the frame's page host, which keeps recent ones alive.
      { path: "/doc/:publicID", element: null },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
