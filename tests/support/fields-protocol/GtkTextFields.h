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
