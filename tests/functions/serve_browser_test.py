#!/usr/bin/env python3
"""The search page of razerara serve in a real browser (headless Chromium
driven by Selenium): type a word and see the results appear, follow one to
its entry, page a long list, open the duplicates page, and a gloss that
holds a script shows as text.
Exits 77 (skipped) where Selenium, Chromium or its driver is missing.

    serve_browser_test.py RAZERARA RAZERARA_INDEX
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    razerara, indexer = sys.argv[1], sys.argv[2]
    try:
        from selenium import webdriver
        from selenium.common.exceptions import NoAlertPresentException
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support import expected_conditions as ec
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("skipped: python3-selenium is not installed")
        return SKIP
    driver_path = shutil.which("chromedriver")
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not driver_path or not browser:
        print("skipped: chromium and chromium-driver are not installed")
        return SKIP

    work = tempfile.mkdtemp()
    lines = [
        "漢字 [かんじ] /Chinese characters/kanji/",
        "新聞 [しんぶん] /newspaper/",
        "悪 [あく] /<script>alert(1)</script>/",
        "生 [なま] /raw/",
        "生 [なま] /draft beer/",
    ]
    lines += ["語%03d [ご] /word number %d/" % (k, k) for k in range(120)]
    with open(os.path.join(work, "nomik"), "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("euc-jp"))
    subprocess.run([indexer], cwd=work, check=True)
    server = subprocess.Popen([razerara, "-q", "serve", "--port", "0"], cwd=work, stdout=subprocess.PIPE)
    said = server.stdout.readline().decode()
    url = re.search(r"http://\S+", said).group(0)

    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(a)
    service = webdriver.ChromeService(executable_path=driver_path) if hasattr(webdriver, "ChromeService") \
        else webdriver.chrome.service.Service(executable_path=driver_path)
    browser_driver = webdriver.Chrome(service=service, options=options)
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)
            print("FAILED:", what)

    def results_text(d):
        # Read at once by the page: the list may be redrawn meanwhile.
        return d.execute_script("return document.getElementById('results').innerText")

    try:
        d = browser_driver
        wait = WebDriverWait(d, 10)
        d.get(url)
        box = d.find_element(By.ID, "q")
        # Results as one types.
        box.send_keys("kanji")
        wait.until(lambda d: "漢字" in results_text(d))
        first = d.find_elements(By.CSS_SELECTOR, "#results li")[0]
        expect("漢字 [かんじ]" in first.text, "the result of kanji shows its line: " + first.text)
        expect(first.find_element(By.TAG_NAME, "mark").text == "kanji", "the matched word is marked")
        # Followed to its entry.
        first.find_element(By.CSS_SELECTOR, "a.line").click()
        wait.until(ec.presence_of_element_located((By.ID, "this")))
        expect("漢字 [かんじ] /Chinese characters/kanji/" in d.find_element(By.ID, "this").text,
               "the entry page shows the line")
        links = [a.text for a in d.find_elements(By.CSS_SELECTOR, "#this a.word")]
        expect("漢字" in links and "kanji" in links, "the entry's words are links: %s" % links)
        # A long list, paged.
        d.get(url)
        box = d.find_element(By.ID, "q")
        box.send_keys("word")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#results li")) == 50)
        more = d.find_element(By.ID, "more")
        expect(more.is_displayed(), "a long list has a more button")
        more.click()
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#results li")) == 100)
        d.find_element(By.ID, "more").click()
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#results li")) == 120)
        expect(not d.find_element(By.ID, "more").is_displayed(), "the last page has no more button")
        # A gloss with a script: shown as text, not run.
        box.clear()
        box.send_keys("alert")
        wait.until(lambda d: "alert(1)" in results_text(d))
        shown = results_text(d)
        expect("<script>alert(1)</script>" in shown, "the script gloss shows as text: " + shown)
        try:
            d.switch_to.alert
            failures.append("the gloss's script ran")
        except NoAlertPresentException:
            pass
        # Romaji, typed in the box.
        box.clear()
        box.send_keys("sinbun")
        wait.until(lambda d: "新聞" in results_text(d))
        # The duplicates page, opened from the search page: the pair side by
        # side, each line linked to its entry.
        d.get(url)
        d.find_element(By.LINK_TEXT, "duplicate entries").click()
        wait.until(ec.presence_of_element_located((By.ID, "review")))
        row = d.find_element(By.CSS_SELECTOR, "#review tr")
        cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
        expect(cells == ["5 生 [なま] /draft beer/", "4 生 [なま] /raw/"], "the duplicate pair: %s" % cells)
        row.find_element(By.LINK_TEXT, "4").click()
        wait.until(ec.presence_of_element_located((By.ID, "this")))
        expect("生 [なま] /raw/" in d.find_element(By.ID, "this").text, "a review line links to its entry")
    finally:
        browser_driver.quit()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print("the page works in", browser)
    return 0


if __name__ == "__main__":
    sys.exit(main())
