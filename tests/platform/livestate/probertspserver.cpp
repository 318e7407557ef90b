// zn-probe-rtsp-server: GStreamer's RTSP server on 127.0.0.1 and a free port, serving a small
// live test picture at /live, for the stream-health tests. Prints "port N" once it listens.
//   zn-probe-rtsp-server                          no authentication
//   zn-probe-rtsp-server basic|digest USER PASS   /live only for that user
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstring>

// Builds a single RTSP mount from the command line and serves it until the process is ended from
// outside, since nothing here quits the main loop. Address, factory, login and mount point are set
// up before the server attaches. The port is printed only after attaching, so a reader of that
// line can connect at once.
int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    // Port 0 lets the system pick a free one, so the real number has to be read back after
    // attaching.
    gst_rtsp_server_set_service(server, "0");

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(
        factory,
        "( videotestsrc is-live=true ! video/x-raw,format=I420,width=64,height=48,framerate=5/1 ! "
        "jpegenc ! rtpjpegpay name=pay0 pt=26 )");
    // All clients share one pipeline instead of each getting its own.
    gst_rtsp_media_factory_set_shared(factory, TRUE);

    if (argc >= 4) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        // The role name "user" must match the role added to the factory below, or a correct login
        // still gets no access.
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "user", nullptr);
        if (std::strcmp(argv[1], "digest") == 0) {
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
            gst_rtsp_auth_add_digest(auth, argv[2], argv[3], token);
        } else {
            gchar* basic = gst_rtsp_auth_make_basic(argv[2], argv[3]);
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, "user", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
    }

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    // The mount points take over the factory reference, so it is not released here.
    gst_rtsp_mount_points_add_factory(mounts, "/live", factory);
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "zn-probe-rtsp-server: cannot listen\n");
        return 1;
    }
    std::printf("port %d\n", gst_rtsp_server_get_bound_port(server));
    // Stdout into a pipe is buffered, and the loop below does not return, so without the flush a
    // waiting parent would not see the port.
    std::fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
