/*
 * What the GTK 3 and GTK 4 test applications answer alike, in the GTK
 * calls both versions share; included by each against its own GTK.
 */
#pragma once

#include "tests/support/fields-protocol/FieldsProtocol.h"

#include <gtk/gtk.h>

/* Answers "lines" for a text view: the first character of each display line. */
static inline void fields_reply_lines(GtkTextView *view) {
    GString *s = g_string_new("lines");
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &it);
    do {
        g_string_append_printf(s, " %d", gtk_text_iter_get_offset(&it));
    } while (gtk_text_view_forward_display_line(view, &it) && !gtk_text_iter_is_end(&it));
    fields_reply(s->str);
    g_string_free(s, TRUE);
}

/* A rectangle as the protocol's callbacks give it: x, y, width, height. */
static inline void fields_rectangle(GdkRectangle r, int rect[4]) {
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
}

/* Scrolls a view's caret into view, and again every tenth of a second while
   the view lays out a long text (GTK lays out in idle time, and lines
   measured late move what stands below them), until the caret has stood in
   view for half a second or five seconds have passed. */
typedef struct {
    GtkTextView *view;
    int ticks, inView;
} FieldsCaretScroll;

static inline gboolean fields_caret_scroll_tick(gpointer data) {
    FieldsCaretScroll *s = (FieldsCaretScroll *)data;
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(s->view);
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    GdkRectangle at, visible;
    gtk_text_view_get_iter_location(s->view, &caret, &at);
    gtk_text_view_get_visible_rect(s->view, &visible);
    if (at.y >= visible.y && at.y + at.height <= visible.y + visible.height) {
        ++s->inView;
    } else {
        s->inView = 0;
        gtk_text_view_scroll_to_iter(s->view, &caret, 0.0, FALSE, 0.0, 0.0);
    }
    if (s->inView < 5 && ++s->ticks < 50) return G_SOURCE_CONTINUE;
    g_object_unref(s->view);
    g_free(s);
    return G_SOURCE_REMOVE;
}

static inline void fields_keep_caret_in_view(GtkTextView *view) {
    FieldsCaretScroll *s = g_new0(FieldsCaretScroll, 1);
    s->view = GTK_TEXT_VIEW(g_object_ref(view));
    if (fields_caret_scroll_tick(s)) g_timeout_add(100, fields_caret_scroll_tick, s);
}
