import "./app/app.css";
import { startApp } from "./app/startApp";

startApp().catch((error) => console.error("[main] start-up failed:", error));
