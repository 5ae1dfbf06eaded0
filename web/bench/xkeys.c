// Real key presses (XTest) into one X window, and the times its pixels change (XDamage), for the long-document
// benchmark. Built by web/bench/longdocWebkit.mjs; talks over standard input and output, one line each way:
//   "press <keysym>"  presses the key now and releases it 8 ms later; the damage list starts afresh
//   "report"          prints "<press> <damage> <damage> ..." (CLOCK_REALTIME, ms) for the last press
//   "mark"            starts a damage list without a key (for changes made from script); "report" as above
//   xkeys <window id>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_DAMAGE 8192

static double epoch_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double damage[MAX_DAMAGE];
static int ndamage;
static double started;

// Drains the X queue; damage events count only once a press (or mark) has started a list.
static void drain(Display* d, int damage_event) {
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == damage_event && started > 0 && ndamage < MAX_DAMAGE) damage[ndamage++] = epoch_ms();
  }
}

static void start_list(Display* d, int damage_event) {
  XSync(d, False);
  started = 0;
  drain(d, damage_event);  // damage from before this point belongs to nothing we measure
  ndamage = 0;
  started = epoch_ms();
}

static void command(Display* d, int damage_event, char* line, KeyCode* held, double* release_at) {
  if (!strncmp(line, "press ", 6)) {
    KeySym sym = XStringToKeysym(line + 6);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
      printf("error unknown key %s\n", line + 6);
      return;
    }
    start_list(d, damage_event);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XFlush(d);
    *held = code;
    *release_at = started + 8;
  } else if (!strcmp(line, "mark")) {
    start_list(d, damage_event);
  } else if (!strcmp(line, "report")) {
    drain(d, damage_event);
    printf("%.3f", started);
    for (int i = 0; i < ndamage; i++) printf(" %.3f", damage[i]);
    printf("\n");
  } else {
    printf("error unknown command %s\n", line);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xkeys <window id>\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  int damage_event, damage_error, xtest_event, xtest_error, major, minor;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) return 4;
  if (!XTestQueryExtension(d, &xtest_event, &xtest_error, &major, &minor)) return 5;
  damage_event += XDamageNotify;
  Window w = strtoul(argv[1], NULL, 0);
  XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);
  setvbuf(stdout, NULL, _IOLBF, 0);

  char buf[512];
  size_t len = 0;
  KeyCode held = 0;
  double release_at = 0;
  for (;;) {
    drain(d, damage_event);
    if (held && epoch_ms() >= release_at) {
      XTestFakeKeyEvent(d, held, False, CurrentTime);
      XFlush(d);
      held = 0;
    }
    struct pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    if (poll(fds, 2, held ? 1 : 20) < 0) break;
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(0, buf + len, sizeof buf - 1 - len);
    if (n <= 0) break;
    len += (size_t)n;
    char* nl;
    while ((nl = memchr(buf, '\n', len))) {
      *nl = 0;
      command(d, damage_event, buf, &held, &release_at);
      size_t used = (size_t)(nl - buf) + 1;
      memmove(buf, nl + 1, len - used);
      len -= used;
    }
    if (len == sizeof buf - 1) len = 0;  // an over-long line is dropped
  }
  if (held) XTestFakeKeyEvent(d, held, False, CurrentTime);
  XCloseDisplay(d);
  return 0;
}
