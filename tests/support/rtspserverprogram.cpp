// zn-rtsp-test-server: a live H.264 camera for the tests, built on GStreamer's RTSP server.
//
//   zn-rtsp-test-server [--port N] [--path /live] [--size WxH] [--fps N]
//                       [--auth basic|digest --user USER --password PASSWORD]
//
// With --auth the stream is only for that user, asked for by that method.
// Serves a moving test pattern, H.264 in RTP, at rtsp://127.0.0.1:PORT/PATH over TCP
// (interleaved) and UDP. Port 0 (the default) lets the system pick a free one while binding.
// Lines on stdout, each flushed at once:
//   port N           listening (always the first line)
//   connected        a client connected
//   play tcp|udp     a client started playing, over that transport
//   closed           a client's connection ended
//   stalled|resumed  the answer to a command
// Commands on stdin, one per line:
//   stall            stop sending video but keep every connection and session open
//   resume           send video again
// The server quits when stdin ends, so it never outlives the test that started it.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstring>

struct Server
{
    GMainLoop* loop;
    // The valves of the prepared media; the server's client threads add and remove them.
    GMutex lock;
    GPtrArray* gates;
    gboolean stalled;
};

static void say(const char* line)
{
    // One write per line: the client threads and the main loop both print.
    printf("%s\n", line);
    fflush(stdout);
}

static void onMediaUnprepared(GstRTSPMedia* media, Server* server)
{
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
    g_mutex_lock(&server->lock);
    if (gate)
        g_ptr_array_remove(server->gates, gate);
    g_mutex_unlock(&server->lock);
    if (gate)
        gst_object_unref(gate);
    gst_object_unref(bin);
}

static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, Server* server)
{
    (void)factory;
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
    gst_object_unref(bin);
    if (!gate)
        return;
    g_mutex_lock(&server->lock);
    g_object_set(gate, "drop", server->stalled, nullptr);
    // The array holds the reference taken by gst_bin_get_by_name().
    g_ptr_array_add(server->gates, gate);
    g_mutex_unlock(&server->lock);
    g_signal_connect(media, "unprepared", G_CALLBACK(onMediaUnprepared), server);
}

static void onClientPlay(GstRTSPClient* client, GstRTSPContext* context, Server* server)
{
    (void)client;
    (void)server;
    GstRTSPStreamTransport* transport =
        context->sessmedia ? gst_rtsp_session_media_get_transport(context->sessmedia, 0) : nullptr;
    const GstRTSPTransport* description =
        transport ? gst_rtsp_stream_transport_get_transport(transport) : nullptr;
    if (!description)
        say("play unknown");
    else if (description->lower_transport & GST_RTSP_LOWER_TRANS_TCP)
        say("play tcp");
    else
        say("play udp");
}

static void onClientClosed(GstRTSPClient* client, Server* server)
{
    (void)client;
    (void)server;
    say("closed");
}

static void onClientConnected(GstRTSPServer* rtspServer, GstRTSPClient* client, Server* server)
{
    (void)rtspServer;
    g_signal_connect(client, "play-request", G_CALLBACK(onClientPlay), server);
    g_signal_connect(client, "closed", G_CALLBACK(onClientClosed), server);
    say("connected");
}

static void setStalled(Server* server, gboolean stalled)
{
    g_mutex_lock(&server->lock);
    server->stalled = stalled;
    for (guint i = 0; i < server->gates->len; ++i)
        g_object_set(static_cast<GstElement*>(g_ptr_array_index(server->gates, i)), "drop", stalled,
                     nullptr);
    g_mutex_unlock(&server->lock);
    say(stalled ? "stalled" : "resumed");
}

static gboolean onStdin(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    (void)condition;
    auto server = static_cast<Server*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(server->loop);
        return G_SOURCE_REMOVE;
    }
    if (line) {
        g_strstrip(line);
        if (strcmp(line, "stall") == 0)
            setStalled(server, TRUE);
        else if (strcmp(line, "resume") == 0)
            setStalled(server, FALSE);
        else if (*line)
            fprintf(stderr, "zn-rtsp-test-server: unknown command \"%s\"\n", line);
        g_free(line);
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv)
{
    gint port = 0;
    gint fps = 25;
    gchar* path = nullptr;
    gchar* size = nullptr;
    gchar* authMethod = nullptr;
    gchar* user = nullptr;
    gchar* password = nullptr;
    const GOptionEntry options[] = {
        {"auth", 0, 0, G_OPTION_ARG_STRING, &authMethod, "Guard the stream: basic or digest",
         "METHOD"},
        {"user", 0, 0, G_OPTION_ARG_STRING, &user, "The user --auth lets in", "USER"},
        {"password", 0, 0, G_OPTION_ARG_STRING, &password, "That user's password", "PASSWORD"},
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port on 127.0.0.1 (0: a free one)", "N"},
        {"path", 0, 0, G_OPTION_ARG_STRING, &path, "Path of the stream (/live)", "PATH"},
        {"size", 0, 0, G_OPTION_ARG_STRING, &size, "Picture size (320x240)", "WxH"},
        {"fps", 0, 0, G_OPTION_ARG_INT, &fps, "Frames per second (25)", "N"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GError* error = nullptr;
    GOptionContext* context = g_option_context_new("- a live H.264 RTSP camera for tests");
    g_option_context_add_main_entries(context, options, nullptr);
    g_option_context_add_group(context, gst_init_get_option_group());
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        fprintf(stderr, "zn-rtsp-test-server: %s\n", error->message);
        return 2;
    }
    g_option_context_free(context);
    int width = 320;
    int height = 240;
    if (size && sscanf(size, "%dx%d", &width, &height) != 2) {
        fprintf(stderr, "zn-rtsp-test-server: --size wants WxH\n");
        return 2;
    }
    const bool guarded = authMethod != nullptr;
    if (guarded && (!user || !password ||
                    (strcmp(authMethod, "basic") != 0 && strcmp(authMethod, "digest") != 0))) {
        fprintf(stderr,
                "zn-rtsp-test-server: --auth wants basic or digest, --user and --password\n");
        return 2;
    }
    if (port < 0 || port > 65535 || fps < 1 || width < 16 || height < 16) {
        fprintf(stderr, "zn-rtsp-test-server: invalid option\n");
        return 2;
    }

    Server server;
    server.loop = g_main_loop_new(nullptr, FALSE);
    server.gates = g_ptr_array_new();
    server.stalled = FALSE;
    g_mutex_init(&server.lock);

    GstRTSPServer* rtspServer = gst_rtsp_server_new();
    gchar* service = g_strdup_printf("%d", port);
    gst_rtsp_server_set_address(rtspServer, "127.0.0.1");
    gst_rtsp_server_set_service(rtspServer, service);
    g_free(service);

    // Live, so that a client sees frames at their own pace; a keyframe and the parameter sets
    // every second, so that a client that joins late (or after a stall) decodes within one.
    gchar* launch = g_strdup_printf(
        "( videotestsrc is-live=true pattern=ball background-color=0xff2060c0 "
        "! video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=%d "
        "! valve name=gate drop-mode=forward-sticky-events "
        "! rtph264pay name=pay0 pt=96 config-interval=-1 )",
        width, height, fps, fps);
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch);
    g_free(launch);
    // One pipeline for every client, so that a stall reaches them all.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), &server);
    if (guarded) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "user", nullptr);
        if (strcmp(authMethod, "digest") == 0) {
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
            gst_rtsp_auth_add_digest(auth, user, password, token);
        } else {
            gchar* basic = gst_rtsp_auth_make_basic(user, password);
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(rtspServer, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, "user", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(rtspServer);
    gst_rtsp_mount_points_add_factory(mounts, path ? path : "/live", factory);
    g_object_unref(mounts);
    g_signal_connect(rtspServer, "client-connected", G_CALLBACK(onClientConnected), &server);

    if (gst_rtsp_server_attach(rtspServer, nullptr) == 0) {
        fprintf(stderr, "zn-rtsp-test-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    gchar* listening = g_strdup_printf("port %d", gst_rtsp_server_get_bound_port(rtspServer));
    say(listening);
    g_free(listening);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onStdin, &server);
    g_main_loop_run(server.loop);
    g_io_channel_unref(input);
    return 0;
}
