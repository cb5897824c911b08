# The station's folders by library. The base library links no Qt Widgets: the
# codec, vocabulary, site tree and models, links and control units, registry,
# router, scheduler, seams, settings, logs, e-mail and accounts. The GUI library
# on top holds every widget, dialog, the map and the main window.
set(VELKOR_BASE_DIRS VelkorSDK model comms services admin platform/smtp platform/keychain)
set(VELKOR_GUI_DIRS services/widgets comms/widgets admin/widgets map properties app setup logs
    platform/propertybrowser platform/report)
