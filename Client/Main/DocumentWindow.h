#pragma once
// Makes the map window of a newly opened map and wires it to the main window.
namespace NBRClient {

class MainForm;
class MapDocument;

MapDocument* MakeDocumentForm(MainForm& form);

}  // namespace NBRClient
