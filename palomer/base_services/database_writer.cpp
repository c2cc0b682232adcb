/*
 * Runs the opening, the works and the closing of one connection as posts to one lane, so they
 * happen in that order on its thread. Each posted function shares ownership of the connection,
 * which thus lives until the last of them is gone, even after the writer.
 */
#include "base_services/database_writer.h"

#include <utility>

#include "base_services/ado_interface.h"
#include "base_services/log_folding.h"

namespace palomer {

// Used on the lane's thread only.
struct DatabaseWriter::Connection {
  std::unique_ptr<CADOInterface> db;
  std::string open_error;
};

DatabaseWriter::DatabaseWriter(DataFolderSaves& saves, std::string path)
    : saves_(saves),
      path_(std::move(path)),
      lane_(path_),
      connection_(std::make_shared<Connection>()),
      folding_(std::make_shared<LogFolding>(path_)) {
  saves_.Post(lane_, [connection = connection_, path = path_](std::string* error) {
    connection->db = std::make_unique<CADOInterface>();
    connection->db->LeaveLogAtClose();
    if (connection->db->Open(path, &connection->open_error)) return true;
    *error = connection->open_error;
    // The reason stays in `open_error`, so that each later work can fail with it.
    return false;
  });
}

DatabaseWriter::~DatabaseWriter() {
  // Works still waiting hold only a weak pointer to the folding, so this release does not wait for
  // them; they run without a fold afterwards.
  folding_.reset();
  saves_.Post(lane_, [connection = connection_](std::string*) {
    connection->db.reset();
    return true;
  });
}

void DatabaseWriter::Post(Work work, DataFolderSaves::Done done, std::string what, std::string replaces) {
  saves_.Post(
      lane_,
      [connection = connection_, folding = std::weak_ptr<LogFolding>(folding_), work = std::move(work)](
          std::string* error) {
        if (!connection->db || !connection->db->IsOpen()) {
          *error = connection->open_error.empty() ? std::string("the database is not open") : connection->open_error;
          return false;
        }
        // A fold is asked for whatever the work returned.
        const bool done = work(*connection->db, error);
        // What it committed goes into the file off this lane.
        if (const auto fold = folding.lock()) fold->Fold();
        return done;
      },
      std::move(done), std::move(what), std::move(replaces));
}

}  // namespace palomer
