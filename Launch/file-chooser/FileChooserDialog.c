/* A GTK file chooser dialog for Dravel's open panel, where no desktop portal
 * answers. It opens one dialog, prints each chosen path followed by a NUL on
 * standard output and exits 0; 1 when the user cancels; 2 on a bad command
 * line or without a display.
 *
 *   dravel-file-chooser [--title T] [--accept LABEL] [--message TEXT]
 *                       [--multiple] [--folders] [--filter NAME]
 *                       [--pattern GLOB]... [--folder DIR] [--parent XID]
 *
 * --pattern globs make one filter named by --filter; a glob matches file
 * names without regard to case. --parent names the X window the dialog
 * belongs to (hexadecimal), which the window manager keeps it above. */

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    const char *title, *accept, *message, *filter, *folder, *parent;
    gboolean multiple, folders;
    GPtrArray *patterns;
} Options;

static gboolean parse(int argc, char **argv, Options *options) {
    options->patterns = g_ptr_array_new();
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        if (strcmp(option, "--multiple") == 0) {
            options->multiple = TRUE;
            continue;
        }
        if (strcmp(option, "--folders") == 0) {
            options->folders = TRUE;
            continue;
        }
        if (i + 1 >= argc) return FALSE;
        const char *value = argv[++i];
        if (strcmp(option, "--title") == 0) options->title = value;
        else if (strcmp(option, "--accept") == 0) options->accept = value;
        else if (strcmp(option, "--message") == 0) options->message = value;
        else if (strcmp(option, "--filter") == 0) options->filter = value;
        else if (strcmp(option, "--pattern") == 0) g_ptr_array_add(options->patterns, (gpointer)value);
        else if (strcmp(option, "--folder") == 0) options->folder = value;
        else if (strcmp(option, "--parent") == 0) options->parent = value;
        else return FALSE;
    }
    return TRUE;
}

static gboolean matches(const GtkFileFilterInfo *info, gpointer data) {
    const GPtrArray *patterns = data;
    if (!info->display_name) return FALSE;
    gchar *name = g_utf8_casefold(info->display_name, -1);
    gboolean found = FALSE;
    for (guint i = 0; i < patterns->len && !found; ++i) {
        gchar *pattern = g_utf8_casefold(g_ptr_array_index(patterns, i), -1);
        found = g_pattern_match_simple(pattern, name);
        g_free(pattern);
    }
    g_free(name);
    return found;
}

/* Once the dialog has its window, it belongs to the parent's. */
static void realized(GtkWidget *dialog, gpointer data) {
    const char *parent = data;
    GdkDisplay *display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    const unsigned long xid = strtoul(parent, NULL, 16);
    if (xid == 0) return;
    GdkWindow *foreign = gdk_x11_window_foreign_new_for_display(display, (Window)xid);
    if (!foreign) return;
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
    g_object_unref(foreign);
}

int main(int argc, char **argv) {
    Options options = {0};
    if (!parse(argc, argv, &options)) {
        fputs("dravel-file-chooser: bad arguments\n", stderr);
        return 2;
    }
    if (!gtk_init_check(NULL, NULL)) {
        fputs("dravel-file-chooser: no display\n", stderr);
        return 2;
    }
    const GtkFileChooserAction action =
        options.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget *dialog = gtk_file_chooser_dialog_new(options.title ? options.title : "Open", NULL, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, options.accept ? options.accept : "_Open",
                                                    GTK_RESPONSE_ACCEPT, NULL);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.folder) gtk_file_chooser_set_current_folder(chooser, options.folder);
    if (options.patterns->len > 0) {
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, options.filter ? options.filter : "Files");
        gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, matches, options.patterns, NULL);
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (options.message) {
        GtkWidget *label = gtk_label_new(options.message);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_margin_start(label, 12);
        gtk_widget_set_margin_end(label, 12);
        gtk_widget_set_margin_top(label, 8);
        GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(content), label, 0);
        gtk_widget_show(label);
    }
    if (options.parent) g_signal_connect(dialog, "realize", G_CALLBACK(realized), (gpointer)options.parent);

    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    int status = 1;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList *files = gtk_file_chooser_get_filenames(chooser);
        for (GSList *file = files; file; file = file->next) {
            fputs(file->data, stdout);
            fputc('\0', stdout);
            g_free(file->data);
        }
        if (files) status = 0;
        g_slist_free(files);
    }
    gtk_widget_destroy(dialog);
    g_ptr_array_free(options.patterns, TRUE);
    fflush(stdout);
    return status;
}
