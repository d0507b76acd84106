/*
 * The command protocol of the GTK test applications (tests/support/gtk-app,
 * gtk4-app): commands arrive one per line on a FIFO, each answer is one line
 * on standard output; in texts "\n" stands for a line feed and "\\" for a
 * backslash.
 */
#pragma once

#include <glib.h>

/* One line of answer, sent at once. */
void fields_reply(const char *line);
/* A text of a command, and a text for an answer (g_free both). */
char *fields_unescape(const char *text);
char *fields_escape(const char *text);
/* GTK 3 and GTK 4 name their widget type alike. */
typedef struct _GtkWidget GtkWidget;

/* What an application does for the commands all of them speak. */
typedef struct {
    /* The widget a command names (NULL: none of that name). */
    GtkWidget *(*widget_named)(const char *name);
    /* Gives W the keyboard focus, its window first. */
    void (*focus)(GtkWidget *w);
    char *(*text_of)(GtkWidget *w);
    /* Replaces the text, caret at the end; inserts at the caret as typing does. */
    void (*set_text)(GtkWidget *w, const char *text);
    void (*type_text)(GtkWidget *w, const char *text);
    /* Selects characters START..END, caret at END; reads the selection. */
    void (*select_range)(GtkWidget *w, int start, int end);
    void (*selection_of)(GtkWidget *w, int *start, int *end);
    /* The caret's rectangle in root window pixels: x, y, width, height. */
    void (*caret_of)(GtkWidget *w, int rect[4]);
    /* Shows TEXT in large print above the view. */
    void (*show_note)(const char *text);
    /* A command of the application's own, on widget W with the rest of the
       line in ARGUMENT (NULL: none); FALSE when it knows no such command. */
    gboolean (*other)(const char *command, GtkWidget *w, const char *argument);
} FieldsApplication;

/* Opens the FIFO at `path` and answers each line that arrives for
   `application`, on the default main context; FALSE when the FIFO cannot be
   opened. */
gboolean fields_listen(const char *path, const FieldsApplication *application);
