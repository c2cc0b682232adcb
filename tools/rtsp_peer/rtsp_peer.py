#!/usr/bin/python3
"""RTSP peer for tests: GStreamer's RTSP server on 127.0.0.1.

Mounts:
  /live  live test pattern, H.264 (payload 96) + a 440 Hz tone, PCMU 8 kHz
         (payload 0), or PCMA (payload 8) with --audio-law pcma
  /file  an H.264 Annex-B file, looped (--file)
With --camera-mounts, also the addresses a camera client asks for, each
client getting a stream of its own that starts with a key frame:
  /11, /12                the live pattern (with PCMU audio), the file
  /axis-media/media.amp   the file (the RTSP-over-HTTP tunnel's address;
                          the server answers tunnels on its own port)
With --session-timeout N, sessions expire N seconds after the last request
or RTCP report from their client (checked four times a second).
With --log-requests, prints "REQUEST <METHOD>" for each request it handles
and "EXPIRED" for each session that timed out.
Prints "READY <port>" once it listens; stops on SIGTERM or SIGINT.
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

LIVE = ("( videotestsrc is-live=true pattern=smpte ! video/x-raw,width=352,height=288,framerate=25/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 "
        "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
        "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=8000,channels=1 "
        "! {sound} )")

SOUND = {"pcmu": "mulawenc ! rtppcmupay name=pay1 pt=0",
         "pcma": "alawenc ! rtppcmapay name=pay1 pt=8"}

FILE = ("( multifilesrc location={path} loop=true ! h264parse ! video/x-h264,framerate=25/1 "
        "! rtph264pay name=pay0 pt=96 config-interval=1 )")

# The file again, with presentation times (the parser alone gives decoding
# times only, which the payloader does not use): every client sees the
# pictures at 25 a second with advancing RTP time stamps.
TIMED_FILE = ("( multifilesrc location={path} loop=true ! h264parse ! video/x-h264,framerate=25/1 "
              "! mpegtsmux ! tsdemux ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=1 )")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--file", default="")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--camera-mounts", action="store_true")
    ap.add_argument("--audio-law", choices=sorted(SOUND), default="pcmu")
    ap.add_argument("--session-timeout", type=int, default=0)
    ap.add_argument("--log-requests", action="store_true")
    args = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()

    def add(path, launch, shared=True):
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch)
        factory.set_shared(shared)
        if args.user:
            perm = GstRtspServer.RTSPPermissions()
            perm.add_role_from_structure(Gst.Structure.new_from_string(
                "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
            factory.set_permissions(perm)
        mounts.add_factory(path, factory)

    live = LIVE.format(sound=SOUND[args.audio_law])
    add("/live", live)
    if args.file:
        add("/file", FILE.format(path=args.file.replace(" ", "\\ ")))
    if args.camera_mounts:
        add("/11", live, shared=False)
        if args.file:
            timed = TIMED_FILE.format(path=args.file.replace(" ", "\\ "))
            add("/12", timed, shared=False)
            add("/axis-media/media.amp", timed, shared=False)

    if args.user:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        server.set_auth(auth)

    # The request signals of a client and the method each stands for.
    requests = {"options-request": "OPTIONS", "describe-request": "DESCRIBE", "setup-request": "SETUP",
                "play-request": "PLAY", "get-parameter-request": "GET_PARAMETER",
                "teardown-request": "TEARDOWN"}

    def log(text):
        print(text, flush=True)

    def set_timeout(session):
        session.set_timeout(args.session_timeout)
        # No grace beyond the time-out the client is told.
        session.set_property("extra-timeout", 0)

    def on_client(_server, client):
        if args.session_timeout:
            client.connect("new-session", lambda _c, session: set_timeout(session))
        if args.log_requests:
            for signal_name, method in requests.items():
                client.connect(signal_name, lambda _c, _ctx, m=method: log("REQUEST " + m))

    server.connect("client-connected", on_client)
    if args.session_timeout:
        pool = server.get_session_pool()

        def cleanup():
            expired = pool.cleanup()
            if args.log_requests:
                for _ in range(expired):
                    log("EXPIRED")
            return True

        GLib.timeout_add(250, cleanup)

    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("FAILED to attach", flush=True)
        return 1
    print("READY %d" % server.get_bound_port(), flush=True)
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
