/* Gives a bare X server (Xvfb) what a desktop's display and window manager give: a RandR mode
   with a refresh rate on the screen's output, and the work area on the root window, without which
   the framework does not read the display through RandR and takes 100 Hz for its window frames.
   Used by standalone-idle.sh --rate; a property of the test server only.
   Usage: display-rate HZ */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    const double rate = argc > 1 ? atof (argv[1]) : 0.0;
    Display* display = XOpenDisplay (NULL);
    if (rate <= 0.0 || display == NULL)
    {
        fprintf (stderr, "usage: display-rate HZ, on a display\n");
        return 2;
    }
    const Window root = DefaultRootWindow (display);
    XRRScreenResources* screen = XRRGetScreenResources (display, root);
    if (screen == NULL || screen->noutput < 1)
    {
        fprintf (stderr, "the display has no RandR output\n");
        return 1;
    }
    XRROutputInfo* output = XRRGetOutputInfo (display, screen, screen->outputs[0]);
    XRRCrtcInfo* crtc = output != NULL && output->crtc ? XRRGetCrtcInfo (display, screen, output->crtc) : NULL;
    if (crtc == NULL)
    {
        fprintf (stderr, "the output shows nothing\n");
        return 1;
    }

    char name[64];
    XRRModeInfo mode;
    memset (&mode, 0, sizeof mode);
    mode.width = crtc->width;
    mode.height = crtc->height;
    mode.hTotal = crtc->width + 160;
    mode.vTotal = crtc->height + 35;
    mode.dotClock = (unsigned long) (rate * mode.hTotal * mode.vTotal + 0.5);
    snprintf (name, sizeof name, "%ux%u_%g", crtc->width, crtc->height, rate);
    mode.name = name;
    mode.nameLength = (unsigned int) strlen (name);
    const RRMode id = XRRCreateMode (display, root, &mode);
    XRRAddOutputMode (display, screen->outputs[0], id);
    if (XRRSetCrtcConfig (display, screen, output->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                          &screen->outputs[0], 1) != Success)
    {
        fprintf (stderr, "the server refused the mode\n");
        return 1;
    }

    const long area[4] = { 0, 0, (long) crtc->width, (long) crtc->height };
    XChangeProperty (display, root, XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                     (const unsigned char*) area, 4);
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
