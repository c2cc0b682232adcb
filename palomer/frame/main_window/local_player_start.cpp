#include "frame/main_window/local_player_start.h"

#include <QProcess>

#include <cerrno>

#include "base_services/open_file_limit.h"
#include "ui/descriptor_reserve.h"
#include "ui/message_box.h"

namespace palomer {

bool StartLocalPlayer(QWidget* parent, const QString& program_folder,
                      const std::function<QString(const char* key)>& text) {
  errno = 0;
  if (QProcess::startDetached(program_folder + QStringLiteral("kvplayer"), {}, program_folder)) return true;
  // The pipes and the process of a start take descriptors.
  const int shortage = DescriptorShortageOf(errno);
  // Told with the descriptors held back (the reason may be that none is left).
  const ui::DescriptorReserveLoan reserve;
  ui::MessageBox(parent,
                 shortage != 0 ? QStringLiteral("%1 (%2)").arg(text("IDS_LOCAL_PLAY_NOT_STARTED"),
                                                               QString::fromStdString(ErrorReason(shortage)))
                               : text("IDS_LOCAL_PLAY_FAILED"),
                 QStringLiteral("Palomer"));
  return false;
}

}  // namespace palomer
