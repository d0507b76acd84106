/*
 * A GTK 4 window with a one-line entry ("entry"), a password entry
 * ("password"), a multi-line, word-wrapping text view ("view") and a
 * monospace text view ("mono"); and a second window with a text view
 * ("titled") that titles its window after the first words of its text on
 * every change, as editors title a window after its document, and draws its
 * own title bar (client-side decorations, as GNOME's editors do); and, once
 * "open document" comes, a third window that shows a long text as editors
 * show a file: a word-wrapping text view ("document") that scrolls, 640 x 440
 * pixels, below the titled one. For the tests that read other applications
 * through AT-SPI2.
 *
 *   dravel_test_gtk4_app FIFO [X Y [late]]
 *
 * With "late" the main window's text view, focused from the start, is
 * hidden from the accessibility tree until "publish view" comes, as editors
 * publish the page of a document they open late.
 *
 * Speaks what the GTK 3 application speaks (tests/support/gtk-app), one
 * command a line on FIFO, one answer a line on standard output; in texts
 * "\n" stands for a line feed and "\\" for a backslash:
 *
 *   focus W            -> ok                      (W: entry, password, view, mono, titled, document)
 *   set W TEXT         -> ok                      replaces the text, caret at the end
 *   type W TEXT        -> ok                      inserts at the caret as typing does
 *   select W S E       -> ok                      selects characters S..E (caret at E)
 *   text W             -> text TEXT
 *   selection W        -> selection S E           (character offsets)
 *   caret W            -> caret X Y WIDTH HEIGHT  (the caret, root window pixels)
 *   font W             -> font SIZE WEIGHT FAMILY (points, Pango weight)
 *   lines W            -> lines S0 S1 ...         (first character of each display line)
 *   title W            -> title TEXT              (the title of W's window)
 *   hang MS            -> hanging                 then stops answering for MS ms
 *   note TEXT          -> ok                      shows TEXT in large print above the view
 *   publish view       -> ok                      publishes a view kept from the tree ("late")
 *   open document      -> ok                      shows the document's window (answered once shown)
 *   quit               -> bye
 *
 * Selecting in the document scrolls the caret into view, as keys do.
 *
 * "ready PID" is printed once both windows are shown (with "late": and the
 * main window active); the main window stands at X Y, the titled one to its right,
 * its text view focused.
 */
#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>

#include "tests/support/fields-protocol/GtkTextFields.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static GtkWidget *entry, *password, *view, *mono, *titled, *window, *titledWindow, *note, *document, *documentWindow;
static GMainLoop *loop;
static int origin[2] = {40, 30};
/* Whether the view is kept from the tree until the test publishes it. */
static gboolean viewAfterActivation;

static GtkWidget *widget_named(const char *name) {
    if (!name) return NULL;
    if (strcmp(name, "entry") == 0) return entry;
    if (strcmp(name, "password") == 0) return password;
    if (strcmp(name, "view") == 0) return view;
    if (strcmp(name, "mono") == 0) return mono;
    if (strcmp(name, "titled") == 0) return titled;
    if (strcmp(name, "document") == 0) return document;
    return NULL;
}

static gboolean is_view(GtkWidget *w) { return GTK_IS_TEXT_VIEW(w); }

static GtkTextBuffer *buffer_of(GtkWidget *w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)); }

static char *text_of(GtkWidget *w) {
    if (is_view(w)) {
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer_of(w), &a, &b);
        return gtk_text_buffer_get_text(buffer_of(w), &a, &b, TRUE);
    }
    return g_strdup(gtk_editable_get_text(GTK_EDITABLE(w)));
}

static void set_text(GtkWidget *w, const char *text) {
    if (is_view(w)) {
        gtk_text_buffer_set_text(buffer_of(w), text, -1);
    } else {
        gtk_editable_set_text(GTK_EDITABLE(w), text);
        gtk_editable_set_position(GTK_EDITABLE(w), -1);
    }
}

static void type_text(GtkWidget *w, const char *text) {
    if (is_view(w)) {
        gtk_text_buffer_insert_interactive_at_cursor(buffer_of(w), text, -1, TRUE);
    } else {
        int position = gtk_editable_get_position(GTK_EDITABLE(w));
        gtk_editable_insert_text(GTK_EDITABLE(w), text, -1, &position);
        gtk_editable_set_position(GTK_EDITABLE(w), position);
    }
}

static void select_range(GtkWidget *w, int start, int end) {
    if (is_view(w)) {
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_offset(buffer_of(w), &a, start);
        gtk_text_buffer_get_iter_at_offset(buffer_of(w), &b, end);
        gtk_text_buffer_select_range(buffer_of(w), &b, &a);
        if (w == document) fields_keep_caret_in_view(GTK_TEXT_VIEW(w));
    } else {
        gtk_editable_select_region(GTK_EDITABLE(w), start, end);
    }
}

static void selection_of(GtkWidget *w, int *start, int *end) {
    if (is_view(w)) {
        GtkTextIter a, b;
        gtk_text_buffer_get_selection_bounds(buffer_of(w), &a, &b);
        *start = gtk_text_iter_get_offset(&a);
        *end = gtk_text_iter_get_offset(&b);
    } else if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(w), start, end)) {
        *start = *end = gtk_editable_get_position(GTK_EDITABLE(w));
    }
}

static Display *xdisplay_of(GtkWidget *w) { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(w)); }

static Window xid_of(GtkWidget *w) {
    return gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(w)));
}

/* A point of a widget in root window pixels: widget -> its native widget ->
   the native's surface (client-side decorations add a margin) -> the root
   window, as the X server places the surface. */
static void to_root(GtkWidget *w, double x, double y, int *rx, int *ry) {
    GtkNative *native = gtk_widget_get_native(w);
    graphene_point_t in = GRAPHENE_POINT_INIT((float)x, (float)y), out;
    if (!gtk_widget_compute_point(w, GTK_WIDGET(native), &in, &out)) out = in;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    int wx = 0, wy = 0;
    Window child;
    Display *d = xdisplay_of(w);
    XTranslateCoordinates(d, xid_of(w), DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
    *rx = wx + (int)(out.x + sx + 0.5);
    *ry = wy + (int)(out.y + sy + 0.5);
}

/* The caret's rectangle in root window coordinates. */
static GdkRectangle caret_of(GtkWidget *w) {
    GdkRectangle r = {0, 0, 0, 0};
    if (is_view(w)) {
        GtkTextView *tv = GTK_TEXT_VIEW(w);
        gtk_text_view_get_cursor_locations(tv, NULL, &r, NULL);
        gtk_text_view_buffer_to_window_coords(tv, GTK_TEXT_WINDOW_WIDGET, r.x, r.y, &r.x, &r.y);
        r.width = 0;
        to_root(w, r.x, r.y, &r.x, &r.y);
        return r;
    }
    /* An entry draws its text in a GtkText inside it. */
    GtkWidget *text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(w)));
    graphene_rect_t strong;
    gtk_text_compute_cursor_extents(GTK_TEXT(text), (gsize)gtk_editable_get_position(GTK_EDITABLE(w)), &strong, NULL);
    r.height = (int)(strong.size.height + 0.5);
    to_root(text, strong.origin.x, strong.origin.y, &r.x, &r.y);
    return r;
}

static GtkWidget *font_widget(GtkWidget *w) {
    return is_view(w) ? w : GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(w)));
}

static void retitle(GtkTextBuffer *buffer, gpointer data) {
    (void)data;
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char *text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    char *line = g_strndup(text, strcspn(text, "\n"));
    char *title = *line ? g_strdup_printf("%.40s - Notes", line) : g_strdup("Untitled - Notes");
    gtk_window_set_title(GTK_WINDOW(titledWindow), title);
    g_free(title);
    g_free(line);
    g_free(text);
}

static void caret_rect(GtkWidget *w, int rect[4]) { fields_rectangle(caret_of(w), rect); }

static void focus(GtkWidget *w) {
    /* The window takes the keyboard focus first: there is no window manager
       to give it, and a request with an old time stamp would be ignored by
       the server. */
    GtkWidget *top = GTK_WIDGET(gtk_widget_get_root(w));
    Display *d = xdisplay_of(top);
    XRaiseWindow(d, xid_of(top));
    XSetInputFocus(d, xid_of(top), RevertToParent, CurrentTime);
    XSync(d, False);
    gtk_widget_grab_focus(w);
}

static void show_note(const char *text) {
    gtk_label_set_text(GTK_LABEL(note), text);
    gtk_widget_set_visible(note, TRUE);
}

static gboolean viewable(GtkWidget *top);

/* The document's window shown: placed, given the keyboard focus, answered. */
static gboolean when_document_viewable(gpointer data) {
    (void)data;
    if (!viewable(documentWindow)) return G_SOURCE_CONTINUE;
    Display *d = xdisplay_of(documentWindow);
    XMoveWindow(d, xid_of(documentWindow), origin[0] + 440, origin[1] + 240);
    XRaiseWindow(d, xid_of(documentWindow));
    XSetInputFocus(d, xid_of(documentWindow), RevertToParent, CurrentTime);
    XSync(d, False);
    fields_reply("ok");
    return G_SOURCE_REMOVE;
}

static gboolean other(const char *command, GtkWidget *w, const char *argument) {
    (void)argument;
    char out[256];
    if (strcmp(command, "font") == 0) {
        const PangoFontDescription *font =
            pango_context_get_font_description(gtk_widget_get_pango_context(font_widget(w)));
        /* GTK 4 sizes its fonts in pixels (at 96 per inch); in points here. */
        double size = (double)pango_font_description_get_size(font) / PANGO_SCALE;
        if (pango_font_description_get_size_is_absolute(font)) size = size * 72 / 96;
        snprintf(out, sizeof out, "font %g %d %s", size,
                 (int)pango_font_description_get_weight(font), pango_font_description_get_family(font));
        fields_reply(out);
    } else if (strcmp(command, "title") == 0) {
        GString *s = g_string_new("title ");
        g_string_append(s, gtk_window_get_title(GTK_WINDOW(gtk_widget_get_root(w))));
        fields_reply(s->str);
        g_string_free(s, TRUE);
    } else if (strcmp(command, "publish") == 0 && is_view(w)) {
        gtk_accessible_reset_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN);
        fields_reply("ok");
    } else if (strcmp(command, "lines") == 0 && is_view(w)) {
        fields_reply_lines(GTK_TEXT_VIEW(w));
    } else if (strcmp(command, "open") == 0 && w == document) {
        if (gtk_widget_get_visible(documentWindow)) {
            fields_reply("ok");
        } else {
            gtk_window_present(GTK_WINDOW(documentWindow));
            g_timeout_add(10, when_document_viewable, NULL);
        }
    } else {
        return FALSE;
    }
    return TRUE;
}

static const FieldsApplication application = {widget_named, focus,      text_of,   set_text, type_text, select_range,
                                               selection_of, caret_rect, show_note, other};

static gboolean viewable(GtkWidget *top) {
    XWindowAttributes a;
    return XGetWindowAttributes(xdisplay_of(top), xid_of(top), &a) && a.map_state == IsViewable;
}

/* GTK 4 leaves a toplevel's place to the window manager; without one, the
   windows are put where the test asked. Once both are viewable (GDK calls a
   surface mapped when it asks for the map), the main window takes the
   keyboard focus and the test hears of it. */
static gboolean when_viewable(gpointer data) {
    (void)data;
    if (!viewable(window) || !viewable(titledWindow)) return G_SOURCE_CONTINUE;
    Display *d = xdisplay_of(window);
    XMoveWindow(d, xid_of(window), origin[0], origin[1]);
    XMoveWindow(d, xid_of(titledWindow), origin[0] + 440, origin[1]);
    XRaiseWindow(d, xid_of(window));
    XSetInputFocus(d, xid_of(window), RevertToParent, CurrentTime);
    XSync(d, False);
    if (!viewAfterActivation) {
        char out[64];
        snprintf(out, sizeof out, "ready %d", (int)getpid());
        fields_reply(out);
    }
    return G_SOURCE_REMOVE;
}

/* With "late", the test hears of the main window once it is active (its
   view focused but not yet published). */
static void when_active(GObject *w, GParamSpec *property, gpointer data) {
    (void)property;
    (void)data;
    if (!gtk_window_is_active(GTK_WINDOW(w))) return;
    g_signal_handlers_disconnect_by_func(w, G_CALLBACK(when_active), NULL);
    char out[64];
    snprintf(out, sizeof out, "ready %d", (int)getpid());
    fields_reply(out);
}

static void style(GtkWidget *w, const char *name, const char *css) {
    gtk_widget_set_name(w, name);
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

static GtkWidget *made_view(void) {
    GtkWidget *v = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(v), GTK_WRAP_WORD);
    gtk_widget_set_vexpand(v, TRUE);
    /* Margins, as editors leave them: the text does not start at the
       field's edge. */
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(v), 8);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(v), 6);
    style(v, "notes", "#notes { font-family: \"DejaVu Serif\"; font-size: 15pt; font-weight: bold; }");
    return v;
}

static void quit_on_close(GtkWindow *w, gpointer data) {
    (void)w;
    (void)data;
    g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FIFO [X Y]\n", argv[0]);
        return 2;
    }
    if (argc > 3) {
        origin[0] = atoi(argv[2]);
        origin[1] = atoi(argv[3]);
    }
    viewAfterActivation = argc > 4 && strcmp(argv[4], "late") == 0;
    gtk_init();
    if (!fields_listen(argv[1], &application)) return 1;
    loop = g_main_loop_new(NULL, FALSE);

    window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Text fields");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    g_signal_connect(window, "destroy", G_CALLBACK(quit_on_close), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Say something");
    password = gtk_password_entry_new();
    note = gtk_label_new(NULL);
    style(note, "note", "#note { font-family: \"DejaVu Sans\"; font-size: 18pt; }");
    gtk_widget_set_visible(note, FALSE);
    mono = gtk_text_view_new();
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(mono), TRUE);
    gtk_widget_set_size_request(mono, -1, 80);
    style(mono, "code", "#code { font-size: 12pt; }");
    gtk_box_append(GTK_BOX(box), entry);
    gtk_box_append(GTK_BOX(box), password);
    gtk_box_append(GTK_BOX(box), note);
    view = made_view();
    if (viewAfterActivation) gtk_accessible_update_state(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), view);
    gtk_box_append(GTK_BOX(box), mono);
    gtk_window_set_child(GTK_WINDOW(window), box);

    titledWindow = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(titledWindow), 420, 200);
    gtk_window_set_titlebar(GTK_WINDOW(titledWindow), gtk_header_bar_new());
    titled = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(titled), GTK_WRAP_WORD);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(titled), 12);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(titled), 10);
    style(titled, "page", "#page { font-family: \"DejaVu Sans\"; font-size: 13pt; }");
    gtk_window_set_child(GTK_WINDOW(titledWindow), titled);
    g_signal_connect(buffer_of(titled), "changed", G_CALLBACK(retitle), NULL);
    retitle(buffer_of(titled), NULL);

    documentWindow = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(documentWindow), "Document");
    gtk_window_set_default_size(GTK_WINDOW(documentWindow), 640, 440);
    GtkWidget *scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    document = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(document), GTK_WRAP_WORD);
    style(document, "document", "#document { font-family: \"DejaVu Serif\"; font-size: 13pt; }");
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), document);
    gtk_window_set_child(GTK_WINDOW(documentWindow), scrolled);

    /* The text view has the focus before the window shows, as editors give
       it to their document: GTK publishes no focus event for it then. */
    gtk_window_set_focus(GTK_WINDOW(window), view);
    if (viewAfterActivation) g_signal_connect(window, "notify::is-active", G_CALLBACK(when_active), NULL);
    gtk_window_present(GTK_WINDOW(titledWindow));
    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(10, when_viewable, NULL);
    g_main_loop_run(loop);
    return 0;
}
