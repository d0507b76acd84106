/*
 * A GTK 3 window with a one-line entry ("entry"), a password entry
 * ("password") and a multi-line, word-wrapping text view ("view"), for the
 * tests that read other applications through AT-SPI2; and, once "open
 * document" comes, a second window that shows a long text as editors show a
 * file: a word-wrapping text view ("document") that scrolls, 640 x 440
 * pixels, to the right of and below the first.
 *
 *   dravel_test_gtk_app FIFO [X Y]
 *
 * Commands arrive one per line on FIFO; each gets one line on standard
 * output. In texts, "\n" stands for a line feed and "\\" for a backslash.
 *
 *   focus W            -> ok                      (W: entry, password, view, document)
 *   set W TEXT         -> ok                      replaces the text, caret at the end
 *   type W TEXT        -> ok                      inserts at the caret as typing does
 *   select W S E       -> ok                      selects characters S..E (caret at E)
 *   text W             -> text TEXT
 *   selection W        -> selection S E           (character offsets)
 *   caret W            -> caret X Y WIDTH HEIGHT  (the caret, root window pixels)
 *   font W             -> font SIZE WEIGHT FAMILY (points, Pango weight)
 *   style W SIZE FAMILY -> ok                     sets W's font (points; the family as CSS names it)
 *   lines W            -> lines S0 S1 ...         (first character of each display line)
 *   hang MS            -> hanging                 then stops answering for MS ms
 *   note TEXT          -> ok                      shows TEXT in large print above the view
 *   open document      -> ok                      shows the document's window (answered once shown)
 *   quit               -> bye
 *
 * Selecting in the document scrolls the caret into view, as keys do.
 *
 * "ready PID" is printed once the window is shown.
 */
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "tests/support/fields-protocol/GtkTextFields.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static GtkWidget *entry, *password, *view, *window, *note, *document, *documentWindow;
/* Whether "open document" waits for its window to show. */
static gboolean documentOpening;
static int origin[2] = {40, 30};

static GtkWidget *widget_named(const char *name) {
    if (!name) return NULL;
    if (strcmp(name, "entry") == 0) return entry;
    if (strcmp(name, "password") == 0) return password;
    if (strcmp(name, "view") == 0) return view;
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
    return g_strdup(gtk_entry_get_text(GTK_ENTRY(w)));
}

static void set_text(GtkWidget *w, const char *text) {
    if (is_view(w)) {
        gtk_text_buffer_set_text(buffer_of(w), text, -1);
    } else {
        gtk_entry_set_text(GTK_ENTRY(w), text);
        gtk_editable_set_position(GTK_EDITABLE(w), -1);
    }
}

static void type_text(GtkWidget *w, const char *text) {
    if (is_view(w)) {
        gtk_text_buffer_insert_interactive_at_cursor(buffer_of(w), text, -1, TRUE);
    } else {
        gint position = gtk_editable_get_position(GTK_EDITABLE(w));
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

/* The caret's rectangle in root window coordinates. */
static GdkRectangle caret_of(GtkWidget *w) {
    GdkRectangle r = {0, 0, 0, 0};
    int ox = 0, oy = 0;
    if (is_view(w)) {
        GtkTextView *tv = GTK_TEXT_VIEW(w);
        gtk_text_view_get_cursor_locations(tv, NULL, &r, NULL);
        gtk_text_view_buffer_to_window_coords(tv, GTK_TEXT_WINDOW_TEXT, r.x, r.y, &r.x, &r.y);
        gdk_window_get_origin(gtk_text_view_get_window(tv, GTK_TEXT_WINDOW_TEXT), &ox, &oy);
    } else {
        GtkEntry *e = GTK_ENTRY(w);
        PangoLayout *layout = gtk_entry_get_layout(e);
        int position = gtk_editable_get_position(GTK_EDITABLE(w));
        int index = gtk_entry_text_index_to_layout_index(
            e, (int)(g_utf8_offset_to_pointer(gtk_entry_get_text(e), position) - gtk_entry_get_text(e)));
        PangoRectangle strong;
        int lx = 0, ly = 0;
        pango_layout_get_cursor_pos(layout, index, &strong, NULL);
        gtk_entry_get_layout_offsets(e, &lx, &ly);
        r.x = lx + PANGO_PIXELS(strong.x);
        r.y = ly + PANGO_PIXELS(strong.y);
        r.width = 0;
        r.height = PANGO_PIXELS(strong.height);
        gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        if (!gtk_widget_get_has_window(w)) {
            ox += a.x;
            oy += a.y;
        }
    }
    r.x += ox;
    r.y += oy;
    return r;
}

static void caret_rect(GtkWidget *w, int rect[4]) { fields_rectangle(caret_of(w), rect); }

static void focus(GtkWidget *w) {
    /* The window takes the keyboard focus first: there is no window manager
       to give it, and a request with an old time stamp would be ignored by
       the server. */
    GdkWindow *gdk = gtk_widget_get_window(gtk_widget_get_toplevel(w));
    XRaiseWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(gdk), False);
    gtk_widget_grab_focus(w);
}

static void show_note(const char *text) {
    /* Hidden until asked for, so that the fields keep their places. */
    gtk_label_set_text(GTK_LABEL(note), text);
    gtk_widget_show(note);
}

static gboolean other(const char *command, GtkWidget *w, const char *argument) {
    char out[256];
    if (strcmp(command, "font") == 0) {
        PangoFontDescription *font = NULL;
        gtk_style_context_get(gtk_widget_get_style_context(w), gtk_widget_get_state_flags(w), "font", &font, NULL);
        snprintf(out, sizeof out, "font %g %d %s", (double)pango_font_description_get_size(font) / PANGO_SCALE,
                 (int)pango_font_description_get_weight(font), pango_font_description_get_family(font));
        pango_font_description_free(font);
        fields_reply(out);
    } else if (strcmp(command, "style") == 0 && argument) {
        double size = 0;
        char family[128] = "";
        if (sscanf(argument, "%lf %127[^\n]", &size, family) == 2) {
            char css[256];
            snprintf(css, sizeof css, "* { font-family: \"%s\"; font-size: %gpt; font-weight: normal; }", family, size);
            GtkCssProvider *provider = gtk_css_provider_new();
            gtk_css_provider_load_from_data(provider, css, -1, NULL);
            gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            g_object_unref(provider);
        }
        fields_reply("ok");
    } else if (strcmp(command, "lines") == 0 && is_view(w)) {
        fields_reply_lines(GTK_TEXT_VIEW(w));
    } else if (strcmp(command, "open") == 0 && w == document) {
        if (gtk_widget_get_mapped(documentWindow)) {
            fields_reply("ok");
        } else {
            documentOpening = TRUE;
            gtk_widget_show_all(documentWindow);
        }
    } else {
        return FALSE;
    }
    return TRUE;
}

static const FieldsApplication application = {widget_named, focus,      text_of,   set_text, type_text, select_range,
                                               selection_of, caret_rect, show_note, other};

static gboolean on_mapped(GtkWidget *w, GdkEvent *event, gpointer data) {
    (void)w;
    (void)event;
    (void)data;
    char out[64];
    gtk_window_present(GTK_WINDOW(window));
    /* The server has taken the focus request before anyone hears of it. */
    gdk_display_sync(gtk_widget_get_display(window));
    snprintf(out, sizeof out, "ready %d", (int)getpid());
    fields_reply(out);
    return FALSE;
}

/* The document's window shown: the server has placed it and given it the
   keyboard focus before the test hears of it. */
static gboolean on_document_mapped(GtkWidget *w, GdkEvent *event, gpointer data) {
    (void)w;
    (void)event;
    (void)data;
    GdkWindow *gdk = gtk_widget_get_window(documentWindow);
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    gdk_display_sync(gtk_widget_get_display(documentWindow));
    if (documentOpening) fields_reply("ok");
    documentOpening = FALSE;
    return FALSE;
}

/* The document's window, made at the start and shown by "open document". */
static void make_document(void) {
    documentWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(documentWindow), "Document");
    gtk_window_set_default_size(GTK_WINDOW(documentWindow), 640, 440);
    gtk_window_move(GTK_WINDOW(documentWindow), origin[0] + 440, origin[1] + 240);
    g_signal_connect(documentWindow, "map-event", G_CALLBACK(on_document_mapped), NULL);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    document = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(document), GTK_WRAP_WORD);
    gtk_widget_set_name(document, "page");
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "#page { font-family: \"DejaVu Serif\"; font-size: 13pt; }", -1, NULL);
    gtk_style_context_add_provider(gtk_widget_get_style_context(document), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(scrolled), document);
    gtk_container_add(GTK_CONTAINER(documentWindow), scrolled);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s FIFO [X Y]\n", argv[0]);
        return 2;
    }
    if (!fields_listen(argv[1], &application)) return 1;

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Text fields");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    if (argc > 3) {
        origin[0] = atoi(argv[2]);
        origin[1] = atoi(argv[3]);
    }
    gtk_window_move(GTK_WINDOW(window), origin[0], origin[1]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Say something");
    password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_widget_set_name(view, "notes");
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "#notes { font-family: \"DejaVu Serif\"; font-size: 15pt; font-weight: bold; }", -1, NULL);
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
    note = gtk_label_new(NULL);
    gtk_widget_set_name(note, "note");
    gtk_widget_set_no_show_all(note, TRUE);
    GtkCssProvider *noteCss = gtk_css_provider_new();
    gtk_css_provider_load_from_data(noteCss, "#note { font-family: \"DejaVu Sans\"; font-size: 18pt; }", -1, NULL);
    gtk_style_context_add_provider(gtk_widget_get_style_context(note), GTK_STYLE_PROVIDER(noteCss),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_box_pack_start(GTK_BOX(box), note, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);

    make_document();

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
