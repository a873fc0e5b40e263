// A drop target for the tests: an X window at the given place that accepts one XDND drop of
// "text/uri-list", writes what it received to a file and exits. The ready file shows once the
// window is mapped, the accepted file once the server has passed on its first answer to a position.
// Usage: korvo_xdnd_drop_target X Y WIDTH HEIGHT OUTPUT_FILE READY_FILE ACCEPTED_FILE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void reply (Display* display, Window to, Atom type, long l0, long l1, long l2, long l4)
{
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.display = display;
    message.xclient.window = to;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = l0;
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[4] = l4;
    XSendEvent (display, to, False, NoEventMask, &message);
    // Once this returns the server has sent the answer on, ahead of any later pointer event.
    XSync (display, False);
}

void touch (const char* path)
{
    if (FILE* file = std::fopen (path, "w"))
        std::fclose (file);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 8)
        return 2;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 3;
    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), std::atoi (argv[1]), std::atoi (argv[2]),
                                               (unsigned) std::atoi (argv[3]), (unsigned) std::atoi (argv[4]), 0, 0, 0x3366AA);
    XStoreName (display, window, "Korvo Drop Target");
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    XChangeWindowAttributes (display, window, CWOverrideRedirect, &attributes);
    XSelectInput (display, window, StructureNotifyMask | PropertyChangeMask);

    const auto atom = [display] (const char* name) { return XInternAtom (display, name, False); };
    const Atom aware = atom ("XdndAware"), enter = atom ("XdndEnter"), position = atom ("XdndPosition"),
               status = atom ("XdndStatus"), drop = atom ("XdndDrop"), finished = atom ("XdndFinished"),
               selection = atom ("XdndSelection"), uriList = atom ("text/uri-list"), copy = atom ("XdndActionCopy"),
               property = atom ("KORVO_DROP");
    const long version = 5;
    XChangeProperty (display, window, aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
    XMapRaised (display, window);
    XFlush (display);

    Window source = 0;
    bool announced = false, accepting = false;
    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MapNotify && ! announced)
        {
            announced = true;
            touch (argv[6]);
        }
        else if (event.type == ClientMessage)
        {
            const auto& message = event.xclient;
            if (message.message_type == enter)
                source = (Window) message.data.l[0];
            else if (message.message_type == position)
            {
                source = (Window) message.data.l[0];
                // Accepted, as a copy, and more positions wanted.
                reply (display, source, status, (long) window, 1 | 2, 0, (long) copy);
                if (! accepting)
                {
                    accepting = true;
                    touch (argv[7]);
                }
            }
            else if (message.message_type == drop)
            {
                source = (Window) message.data.l[0];
                XConvertSelection (display, selection, uriList, property, window, (Time) message.data.l[2]);
                XFlush (display);
            }
        }
        else if (event.type == SelectionNotify && event.xselection.property != None)
        {
            Atom type;
            int format;
            unsigned long count, remaining;
            unsigned char* data = nullptr;
            XGetWindowProperty (display, window, property, 0, 65536, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
            const std::string received (data != nullptr ? reinterpret_cast<const char*> (data) : "", count);
            if (data != nullptr)
                XFree (data);
            const std::string partial = std::string (argv[5]) + ".part";
            if (FILE* out = std::fopen (partial.c_str(), "w"))
            {
                std::fwrite (received.data(), 1, received.size(), out);
                std::fclose (out);
                std::rename (partial.c_str(), argv[5]);
            }
            reply (display, source, finished, (long) window, 1, (long) copy, 0);
            XCloseDisplay (display);
            return 0;
        }
    }
}
