#pragma once
// The shell's fixed configuration: product identity, the one window, the scopes of
// the built-in facilities and where the interface comes from.
#include <string>

// The cloud service's base URL, a build setting (TESSEL_API_URL, read by the
// interface's build too): the content policy lets the pages connect to it.
#ifndef TESSEL_SERVICE_URL
#define TESSEL_SERVICE_URL "http://127.0.0.1:8787"
#endif

namespace tessel {

struct WindowSettings {
  std::string label = "main";
  std::string title;  // empty
  int width = 1200, height = 800;
  int min_width = 800, min_height = 600;
  bool resizable = true;
  bool decorations = true;
};

struct ShellConfig {
  std::string product_name = "Tessel Docs";
  std::string version = "0.1.19";
  // Also the desktop entry's file name and the icon's name in the theme (shell/linux).
  std::string identifier = "app.tesseldocs.desktop";
  // Program name: the X11 window class and the folder name under the XDG data and
  // cache folders.
  std::string program_name = "tessel-docs";
  // Name the automation driver asks for (browserName) and the application info.
  std::string automation_name = "tessel-docs";
  WindowSettings window;
  std::string content_scheme = "app";
  std::string content_host = "localhost";
  std::string start_page = "index.html";
  std::string service_url = TESSEL_SERVICE_URL;
  // Development only: load the interface from the Vite dev server instead.
  std::string dev_server_url = "http://localhost:5987/";
};

}  // namespace tessel
