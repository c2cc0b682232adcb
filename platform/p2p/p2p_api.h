// The peer-to-peer operations the camera library calls: sessions to a
// device named by its identifier (UID), LAN search, and numbered channels
// inside a session with I/O-control messages, video frames and audio
// frames. They run over our own connection service: a rendezvous service
// (tools/p2p_service) where devices register, which answers look-ups and
// searches and relays devices that only connect outward, and a device agent
// (device_agent.h). PROTOCOL.md describes the messages.
//
// Every call returns a status: 0 or more on success, a negative code below
// on failure. Receive calls never wait longer than their wait argument
// (avRecvFrameData2 and avRecvAudioData do not wait at all).
#pragma once

#include <cstdint>
#include <string>

// ---- session codes ----------------------------------------------------------
#define IOTC_ERR_SERVICE_UNREACHABLE (-1) /* the rendezvous service cannot be reached */
#define IOTC_ERR_NOT_INITIALIZED (-12)
#define IOTC_ERR_TIMEOUT (-13)
#define IOTC_ERR_SESSION_CLOSED (-14)     /* closed on this side, or no such session */
#define IOTC_ERR_TOO_MANY_SESSIONS (-18)
#define IOTC_ERR_UNKNOWN_DEVICE (-19)     /* no device registered with this UID */
#define IOTC_ERR_DEVICE_UNREACHABLE (-24) /* neither directly nor through the relay */
#define IOTC_ERR_INVALID_ARG (-46)

// ---- channel codes ----------------------------------------------------------
#define AV_ERR_INVALID_ARG (-20000)
#define AV_ERR_BUFFER_TOO_SMALL (-20001) /* an I/O-control message larger than the buffer (dropped) */
#define AV_ERR_TOO_MANY_CHANNELS (-20002)
#define AV_ERR_WRONG_PASSWORD (-20009)   /* the device refused the proof, or failed its own */
#define AV_ERR_INVALID_CHANNEL (-20010)  /* no such channel index */
#define AV_ERR_NO_MESSAGE (-20011)       /* nothing arrived within the wait */
#define AV_ERR_NO_FRAME (-20012)         /* no frame yet */
#define AV_ERR_INCOMPLETE_FRAME (-20013) /* a frame came incomplete, or larger than the buffer */
#define AV_ERR_LOST_FRAME (-20014)       /* frames were dropped before this point */
#define AV_ERR_CHANNEL_CLOSED (-20015)   /* the device closed the channel or the session */
#define AV_ERR_SESSION_LOST (-20016)     /* the session broke or stopped answering */
#define AV_ERR_NOT_INITIALIZED (-20019)
#define AV_ERR_NO_SERVICE (-20020)       /* the device offers no such channel number */

// One record of IOTC_Lan_Search (42 bytes): the UID text at 0 (21 bytes),
// the device's address text at 21 (16 bytes), its port at 37 (16-bit), 3 zero bytes.
#define IOTC_LAN_RECORD_SIZE 42
#define IOTC_LAN_UID_OFFSET 0
#define IOTC_LAN_IP_OFFSET 21
#define IOTC_LAN_PORT_OFFSET 37

int IOTC_Set_Max_Session_Number(unsigned int max_sessions);
// Starts the client side (the argument is a local port, unused: 0). 0 or a negative code.
int IOTC_Initialize2(unsigned short port);
// Closes every session and stops the client side.
int IOTC_DeInitialize();
// Opens a session to the device registered as `uid`: directly to the
// endpoint it registered, else through the service's relay. The session
// identifier (0 or more) or a negative code.
int IOTC_Connect_ByUID(const char* uid);
// Closes a session and every channel in it.
int IOTC_Session_Close(int session);
// Asks the service for the devices it knows and writes at most `max`
// records of IOTC_LAN_RECORD_SIZE bytes into `table`, waiting at most
// wait_ms. The number written, or a negative code.
int IOTC_Lan_Search(unsigned char* table, int max, int wait_ms);

int avInitialize(int max_channels);
int avDeInitialize();
// Opens channel `number` of a session with an account and its password,
// waiting at most wait_s seconds (0 counts as 1) for the device. The
// channel index (0 or more) or a negative code. *service_type gets the
// device's service word, *resend 0.
int avClientStart2(int session, const char* account, const char* password, unsigned int wait_s,
                   unsigned int* service_type, unsigned char number, int* resend);
int avClientStop(int channel);
// Drop what is queued for the channel here and at the device (all data;
// video only). Data already on the way is dropped on arrival.
int avClientCleanBuf(int channel);
int avClientCleanVideoBuf(int channel);
int avSendIOCtrl(int channel, unsigned int type, const char* data, int length);
// The next I/O-control message within wait_ms: its length (type in *type).
int avRecvIOCtrl(int channel, unsigned int* type, char* buffer, int size, unsigned int wait_ms);
// The next video frame: its length, with the 32-byte frame information in
// `info` (info_size bytes at most). *actual gets the bytes copied, *expected
// the frame's length, *frame_number its number.
int avRecvFrameData2(int channel, char* buffer, int size, int* actual, int* expected, char* info, int info_size,
                     int* info_actual, unsigned int* frame_number);
// The next audio frame: its length (0: an empty frame).
int avRecvAudioData(int channel, char* buffer, int size, char* info, int info_size, unsigned int* frame_number);

namespace p2p {

// Where the rendezvous service listens ("host:port"). False when unreadable.
bool SetServiceAddress(const std::string& host_port);
std::string ServiceAddress();

// Waits of the client side, in milliseconds.
struct ClientTiming {
  int connect_ms = 5000;        // each connection to the service or a device
  int answer_ms = 5000;         // each answer of the service or a device
  int relay_ms = 8000;          // the service splicing the device on
  int keepalive_ms = 1000;      // a ping after this much silence
  int session_dead_ms = 10000;  // silence after which the session counts as lost
};
void SetClientTiming(const ClientTiming& timing);
ClientTiming CurrentClientTiming();

}  // namespace p2p
