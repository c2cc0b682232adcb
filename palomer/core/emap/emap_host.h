// What the electronic map's windows ask of the program around them, beyond the
// operator's context, the device directory, the session connector and the
// window launcher: the map index they show and edit, the editor, the clearing
// of the map tables and the remote playback command. EMapServices
// (emap_services.h) implements it; window tests use a small fake.
#pragma once

namespace palomer {

struct EMapIndex;
struct IdCounters;
class OperatorContext;
class DeviceDirectory;
class WindowLauncher;
class SessionConnector;

class EMapHost {
 public:
  virtual ~EMapHost() = default;

  virtual EMapIndex& MapIndex() = 0;
  // The editor, modal (the operator needs the map right; "IDS_NOAUTH" otherwise).
  virtual void OnEditEMap() = 0;
  // Empties the map tables and the index's scenes and marks (the operator
  // has confirmed); the display shows the empty map afterwards.
  virtual void ClearEMapTables() = 0;
  // The remote playback command as the main menu runs it.
  virtual void OpenPlayback() = 0;
};

// Everything a map window is built with.
struct EMapHosts {
  OperatorContext& context;
  DeviceDirectory& directory;
  SessionConnector& sessions;
  WindowLauncher& launcher;
  EMapHost& map;
};

}  // namespace palomer
