# Unity builds (QUMA_UNITY, on by default): each target's sources compile in
# batches of QUMA_UNITY_BATCH files, one translation unit a batch, so the
# headers a batch shares are compiled once. The files below define
# file-local names (helpers, constants, test fixtures) that another file of
# their target defines too, or would otherwise land in a batch with such a
# file; they compile on their own until those names are made distinct. Paths are relative to the source folder; a file is
# marked in every folder of the build, since a target of another folder may
# compile it (the Windows core tests compile tests/common).
set(QUMA_UNITY_ALONE
  common/model/mdl_cond_options.cpp
  common/model/mdl_lexer.cpp
  common/model/mdl_paper.cpp
  common/model/mdl_query.cpp
  common/option/opt_capabilities.cpp
  common/option/opt_choice_check.cpp
  common/option/opt_helpers.cpp
  common/option/opt_mod_media.cpp
  common/option/opt_paper.cpp
  common/option/opt_public_merge.cpp
  common/settings/stg_bidi_query.cpp
  common/settings/stg_default_restore.cpp
  common/settings/stg_font_store.cpp
  common/settings/stg_item_store.cpp
  common/settings/stg_plugins.cpp
  common/settings/stg_preset_install.cpp
  common/settings/stg_restore.cpp
  common/settings/stg_ui_strings.cpp
  common/settings/stg_user_data.cpp
  common/settings/stg_user_lists.cpp
  exclude/api_devmode_steps.cpp
  exclude/api_session.cpp
  exclude/api_status_core.cpp
  exclude/api_status_gets.cpp
  exclude/api_status_job.cpp
  exclude/api_status_paper.cpp
  exclude/api_status_sets.cpp
  exclude/api_status_stamp.cpp
  exclude/api_support.cpp
  gr64/gr_records.cpp
  gr64/gr_stretch.cpp
  platform/harness/sheet_harness.cpp
  platform/src/plat_debug.cpp
  platform/src/plat_engine_fallback.cpp
  platform/src/plat_engine_font.cpp
  platform/src/plat_engine_objects.cpp
  platform/src/plat_engine_surface.cpp
  platform/src/plat_file.cpp
  platform/src/plat_file_security.cpp
  platform/src/plat_find.cpp
  platform/src/plat_gdi_context.cpp
  platform/src/plat_gdi_fonts.cpp
  platform/src/plat_gdi_log.cpp
  platform/src/plat_gdi_objects.cpp
  platform/src/plat_gdi_text.cpp
  platform/src/plat_icm.cpp
  platform/src/plat_memory.cpp
  platform/src/plat_message_text.cpp
  platform/src/plat_process.cpp
  platform/src/plat_registry.cpp
  platform/src/plat_spooler.cpp
  platform/src/plat_system.cpp
  platform/src/plat_user_combo.cpp
  platform/src/plat_user_dialog_manager.cpp
  platform/src/plat_user_dialogs.cpp
  platform/src/plat_user_driver.cpp
  platform/src/plat_user_edit.cpp
  platform/src/plat_user_file_dialogs.cpp
  platform/src/plat_user_listbox.cpp
  platform/src/plat_user_listview.cpp
  platform/src/plat_user_menu.cpp
  platform/src/plat_user_mouse.cpp
  platform/src/plat_user_resources.cpp
  platform/src/plat_user_static.cpp
  platform/src/plat_user_tab.cpp
  platform/src/plat_user_theme.cpp
  platform/src/plat_user_trackbar.cpp
  platform/src/plat_user_tree.cpp
  platform/src/plat_user_window.cpp
  tests/common/test_mdl_cond_finishing.cpp
  tests/common/test_mdl_cond_paper.cpp
  tests/common/test_mod_locks.cpp
  tests/common/test_paper_geometry.cpp
  tests/common/test_public_merge.cpp
  tests/common/test_stg_bidi_query.cpp
  tests/common/test_stg_free_sizes.cpp
  tests/common/test_stg_paths.cpp
  tests/common/test_stg_platform.cpp
  tests/common/test_stg_plugins.cpp
  tests/common/test_stg_secrets.cpp
  tests/common/test_stg_store.cpp
  tests/common/test_stg_ui_strings.cpp
  tests/exclude/test_api_availability.cpp
  tests/exclude/test_api_status_gets.cpp
  tests/exclude/test_api_status_job.cpp
  tests/exclude/test_api_status_paper.cpp
  tests/exclude/test_api_status_sets.cpp
  tests/exclude/test_api_status_stamp.cpp
  tests/gr64/test_gr_jobcontrol.cpp
  tests/gr64/test_gr_jobsettings.cpp
  tests/gr64/test_gr_records.cpp
  tests/platform/test_engine_path_drawing.cpp
  tests/platform/test_registry.cpp
  tests/platform/test_system.cpp
  tests/platform/test_user_driver.cpp
  tests/platform/test_user_file_dialogs.cpp
  tests/platform/test_user_listview.cpp
  tests/platform/test_user_menus.cpp
  tests/platform/test_user_paint.cpp
  tests/platform/test_user_tab_tree.cpp
  tests/platform/test_user_trackbar.cpp
  tests/platform/test_user_windows.cpp
  tests/ui64/test_fm_check_list.cpp
  tests/ui64/test_fm_font_subst.cpp
  tests/ui64/test_fm_free_size.cpp
  tests/ui64/test_fm_presets.cpp
  tests/ui64/test_fm_summary.cpp
  tests/ui64/test_pg_buttons.cpp
  tests/ui64/test_pg_change.cpp
  tests/ui64/test_pg_choice.cpp
  tests/ui64/test_pg_choice_draw.cpp
  tests/ui64/test_pg_draw.cpp
  tests/ui64/test_pg_overlay.cpp
  tests/ui64/test_pg_picture.cpp
  tests/ui64/test_pg_refresh.cpp
  tests/ui64/test_pg_tab_tree.cpp
  tests/ui64/test_pg_user_quality_sheet.cpp
  tests/ui64/test_pg_value.cpp
  tests/ui64/test_pg_window_proc.cpp
  tests/ui64/test_prn_convert.cpp
  tests/ui64/test_prn_docprops.cpp
  tests/ui64/test_prn_install_restore.cpp
  tests/ui64/test_prn_prepare.cpp
  tests/ui64/test_prn_settings_keys.cpp
  tests/ui64/test_prn_setup_golden.cpp
  tests/ui64/test_prn_setup_run.cpp
  tools/qumahost/qumahost_api.cpp
  tools/qumahost/qumahost_export.cpp
  ui64/features/fm_free_size.cpp
  ui64/features/fm_job_hooks.cpp
  ui64/features/fm_job_type.cpp
  ui64/features/fm_locks.cpp
  ui64/features/fm_preset_dialogs.cpp
  ui64/features/fm_presets.cpp
  ui64/features/fm_profiles.cpp
  ui64/features/fm_stamps.cpp
  ui64/features/fm_summary.cpp
  ui64/pages/pg_button.cpp
  ui64/pages/pg_button_text.cpp
  ui64/pages/pg_choice.cpp
  ui64/pages/pg_choice_draw.cpp
  ui64/pages/pg_choice_icons.cpp
  ui64/pages/pg_dispatch.cpp
  ui64/pages/pg_file_dialog_hook.cpp
  ui64/pages/pg_page.cpp
  ui64/pages/pg_picture.cpp
  ui64/pages/pg_records.cpp
  ui64/pages/pg_refresh.cpp
  ui64/pages/pg_reinit.cpp
  ui64/pages/pg_sheet_page.cpp
  ui64/pages/pg_value_edit.cpp
  ui64/pages/pg_value_slider.cpp
  ui64/prn_convert.cpp
  ui64/prn_docprops.cpp
  ui64/prn_entry.cpp
  ui64/prn_install_locale.cpp
  ui64/prn_install_restore.cpp
  ui64/prn_model_registry.cpp
  ui64/prn_prepare.cpp
  ui64/prn_settings_keys.cpp
  ui64/prn_sheet_commit.cpp
  ui64/prn_user_lists.cpp
)

function(quma_unity_folders dir out)
  set(folders ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quma_unity_folders(${sub} below)
    list(APPEND folders ${below})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

if(QUMA_UNITY AND QUMA_UNITY_ALONE)
  quma_unity_folders(${CMAKE_SOURCE_DIR} folders)
  list(TRANSFORM QUMA_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)
  foreach(dir ${folders})
    set_source_files_properties(${QUMA_UNITY_ALONE} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endif()
